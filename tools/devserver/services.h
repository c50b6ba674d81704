#pragma once
// The development server's services beside the game: the HTTP documents of the server browser and
// the UDP answers to pings and LAN queries. They run on a thread of their own, so that a slow answer
// never holds up the game.
#include <string>
#include <vector>

struct DevServiceOptions {
    std::vector<int> udp_ports;  // answer "HELLO" with "HI" and "HELLOLAN" with the JSON (0: any port)
    int http_port = -1;          // serve "/serverlist.json" on this port (0: any free port)
    std::string serverlist_json; // body of "/serverlist.json"; empty: a list with this server
};

// What the services tell about the game server beside them.
struct DevServiceGame {
    std::string name;
    int port = 0; // the game's ENet port, for the listed identifier
    std::string map_name;
    std::string game_mode; // "ctf" or "tc"
};

struct DevServices;

// Sockets that cannot be bound are logged and left out; the services run with the others.
DevServices* devservices_start(const DevServiceOptions& options, const DevServiceGame& game);
void devservices_stop(DevServices* services);
// The number of players the list and the LAN answers report; safe from any thread.
void devservices_set_players(DevServices* services, int players);
int devservices_http_port(const DevServices* services);
// The UDP ports answering pings, in the order of DevServiceOptions::udp_ports (0 there: chosen here).
std::vector<int> devservices_udp_ports(const DevServices* services);
