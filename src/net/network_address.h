#pragma once
// Server addresses as the command line and the server list give them: "vxa://<host>[:<port>]".

enum { NETWORK_DEFAULT_PORT = 32887 };

// Splits a server address. The text must begin with "vxa://"; the host is a dotted quad of four
// decimals 0-255, an IPv4 address packed into one decimal number (lowest byte first, at most
// 4294967295), or a host name of letters, digits, '-' and '.' (a name without a dot begins with a
// letter, and the last part of a dotted name has one); the port, when a ':' follows the host, is all
// digits within 1-65535, else NETWORK_DEFAULT_PORT. Numeric hosts come out as a plain dotted quad.
// 1 on success; 0 for anything else, or when the host does not fit into host_size - 1 characters
// (host and port are then left as they were).
int network_identifier_split(const char* text, char* host, int host_size, int* port);

// The form every list shows and compares a server address in: "vxa://<host>:<port>" with a numeric
// host as a dotted quad (the lists and the LAN answers give it packed into one number) and the port
// always written out. False, out empty, for text that is no server address.
bool network_identifier_canonical(const char* text, char* out, int size);
