#pragma once
// Every packet of the game protocol, described once. A row of PACKET_TABLE gives the packet's
// enumerator, id, record and direction; the record's field list (<Record>_FIELDS) gives its payload in
// wire order. From these follow the enumerator PACKET_<NAME> = id, the record struct, its wire size,
// the reader read_<Record>, the writer write_<Record> and the name used in log lines (network_packets.h).
//
// Adding a packet: one row here and its field list beside the others. Adding a handler: register it
// from its module's init with network_on (network_dispatch.h).
//
// Field kinds, F(kind, members...), and what they become:
//   U8 / I8 / U32 / I32 (m[, range])  one member of that type; 1 or 4 bytes little-endian; the values it
//                                     may take when received (PACKET_RANGES below), if it names them
//   F32 (m)                           a float member, 4 bytes little-endian
//   U32_BE (m)                        uint32_t, 4 bytes most significant first
//   BGR (b, g, r)                     three uint8_t members, one byte each
//   XYZ (x, y, z)                     three float members, four bytes each
//   CHARS (m, n)                      char m[n + 1]: exactly n bytes on the wire, terminator added
//   TEXT (m, capacity)                char m[capacity] and int m_length: the text runs to a zero byte or
//                                     to the payload's end, is cut to the capacity and written with a zero
//   TEXT_TO_END (m, capacity)         the same, written without the zero
//   REST (m, length)                  const uint8_t* m and int length: the remaining payload bytes
//   PAIRS (first, second, count)      uint8_t first[255], second[255]: count (an earlier U8) byte pairs
//   LONG_FORM (flag)                  int flag: the fields after it come only when the payload is
//                                     longer than the fields before it (the short form ends there)
//   INTEL (team, flags, bit)          uint8_t team_holder and float team_intel_x/y/z in 12 bytes: when
//                                     flags & bit the intel is held and only its first byte (the holder)
//                                     means something
//   RECORD_IF (m, Part, selector, v)  Part m: present on the wire only when the earlier U8 selector is v
//   ARRAY (m, Part, n)                Part m[n], one after the other
// Received texts lose their control bytes (below 0x20 and 0x7F) as they are read.
//
// Direction: PACKET_TO_CLIENT (the client receives it), PACKET_TO_SERVER (the client sends it) or
// PACKET_BOTH (one record for both ways).

// The values a received field may take. The dispatcher checks a field of a range once the payload is
// decoded, before any handler sees the record (network_dispatch.h); readers and writers carry every
// value, as a faulty server (and the development server imitating one) may send anything.
// A row: the range; the values that pass, lowest to highest and `also` (PACKET_NO_VALUE: none); what
// any other value becomes, or PACKET_REFUSE (the packet reaches no handler); the level and the line
// that say so (nullptr: none), in which {packet} is the record's name, {player} the packet's player
// (its first field of range PLAYER or KNOWN_PLAYER), {value} the value and {highest} the highest
// value that passes. KNOWN_PLAYER moreover passes only the players the game knows
// (network_known_players).
// The wire's values: teams 0 and 1, 255 spectator; weapons 0 rifle, 1 SMG, 2 shotgun; held items
// (tools) 0 spade, 1 block, 2 gun, 3 grenade; kill types 0 weapon to 6 weapon change; block actions
// 0 build, 1 destroy, 2 spade destroy, 3 grenade destroy.
#define PACKET_RANGES(RANGE)                                                                          \
    RANGE(PLAYER, 0, 255, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG, nullptr)                         \
    RANGE(KNOWN_PLAYER, 0, 255, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG,                            \
          "{packet} of player {value}, who is not in the game, ignored")                              \
    RANGE(TEAM, 0, 1, 255, 255, LOG_WARN,                                                             \
          "Player {player} joins team {value}, which does not exist; he watches as a spectator")      \
    RANGE(WEAPON, 0, 2, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG,                                    \
          "{packet} of player {player} names weapon {value}, which does not exist, ignored")          \
    RANGE(WEAPON_OR_RIFLE, 0, 2, PACKET_NO_VALUE, 0, LOG_WARN,                                        \
          "Player {player} has weapon {value}, which does not exist; he gets the rifle")              \
    RANGE(TOOL, 0, 3, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG,                                      \
          "{packet} of player {player} names tool {value}, which does not exist, ignored")            \
    RANGE(TOOL_OR_GUN, 0, 3, PACKET_NO_VALUE, 2, LOG_DEBUG,                                           \
          "Player {player} holds tool {value}, which does not exist; he gets the gun")                \
    RANGE(KILL_TYPE, 0, 6, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG,                                 \
          "{packet} of player {player} has kill type {value}, which does not exist, ignored")         \
    RANGE(BLOCK_ACTION, 0, 3, PACKET_NO_VALUE, PACKET_REFUSE, LOG_DEBUG,                              \
          "Block action {value} is not one, ignored")                                                 \
    RANGE(TERRITORY_COUNT, 0, PACKET_TERRITORY_MAX, PACKET_NO_VALUE, PACKET_TERRITORY_MAX, LOG_WARN,  \
          "World state names {value} territories, only {highest} are kept")                           \
    RANGE(KILLS, 0, INT_MAX, PACKET_NO_VALUE, INT_MAX, LOG_DEBUG,                                     \
          "Player {player} has {value} kills, counted as {highest}")

#define PACKET_TABLE(PACKET)                                                          \
    PACKET(POSITION_DATA, 0, PacketPositionData, PACKET_BOTH)                         \
    PACKET(ORIENTATION_DATA, 1, PacketOrientationData, PACKET_BOTH)                   \
    PACKET(WORLD_UPDATE, 2, PacketWorldUpdate, PACKET_TO_CLIENT)                      \
    PACKET(INPUT_DATA, 3, PacketInputData, PACKET_BOTH)                               \
    PACKET(WEAPON_INPUT, 4, PacketWeaponInput, PACKET_BOTH)                           \
    PACKET(SET_HP, 5, PacketSetHP, PACKET_TO_CLIENT)                                  \
    PACKET(HIT, 5, PacketHit, PACKET_TO_SERVER)                                       \
    PACKET(GRENADE, 6, PacketGrenade, PACKET_BOTH)                                    \
    PACKET(SET_TOOL, 7, PacketSetTool, PACKET_BOTH)                                   \
    PACKET(SET_COLOR, 8, PacketSetColor, PACKET_BOTH)                                 \
    PACKET(EXISTING_PLAYER, 9, PacketExistingPlayer, PACKET_BOTH)                     \
    PACKET(SHORT_PLAYER_DATA, 10, ShortPlayerDataPacket, PACKET_TO_CLIENT)            \
    PACKET(MOVE_OBJECT, 11, PacketMoveObject, PACKET_TO_CLIENT)                       \
    PACKET(CREATE_PLAYER, 12, PacketCreatePlayer, PACKET_TO_CLIENT)                   \
    PACKET(BLOCK_ACTION, 13, PacketBlockAction, PACKET_BOTH)                          \
    PACKET(BLOCK_LINE, 14, PacketBlockLine, PACKET_BOTH)                              \
    PACKET(STATE_DATA, 15, PacketStateData, PACKET_TO_CLIENT)                         \
    PACKET(KILL_ACTION, 16, PacketKillAction, PACKET_TO_CLIENT)                       \
    PACKET(CHAT_MESSAGE, 17, PacketChatMessage, PACKET_BOTH)                          \
    PACKET(MAP_START, 18, PacketMapStart, PACKET_TO_CLIENT)                           \
    PACKET(MAP_CHUNK, 19, PacketMapChunk, PACKET_TO_CLIENT)                           \
    PACKET(PLAYER_LEFT, 20, PacketPlayerLeft, PACKET_TO_CLIENT)                       \
    PACKET(TERRITORY_CAPTURE, 21, PacketTerritoryCapture, PACKET_TO_CLIENT)           \
    PACKET(PROGRESS_BAR, 22, PacketProgressBar, PACKET_TO_CLIENT)                     \
    PACKET(INTEL_CAPTURE, 23, PacketIntelCapture, PACKET_TO_CLIENT)                   \
    PACKET(INTEL_PICKUP, 24, PacketIntelPickup, PACKET_TO_CLIENT)                     \
    PACKET(INTEL_DROP, 25, PacketIntelDrop, PACKET_TO_CLIENT)                         \
    PACKET(RESTOCK, 26, PacketRestock, PACKET_TO_CLIENT)                              \
    PACKET(FOG_COLOR, 27, PacketFogColor, PACKET_TO_CLIENT)                           \
    PACKET(WEAPON_RELOAD, 28, PacketWeaponReload, PACKET_BOTH)                        \
    PACKET(CHANGE_TEAM, 29, PacketChangeTeam, PACKET_TO_SERVER)                       \
    PACKET(CHANGE_WEAPON, 30, ChangeWeaponPacket, PACKET_BOTH)                        \
    PACKET(HANDSHAKE_INIT, 31, PacketHandshakeInit, PACKET_TO_CLIENT)                 \
    PACKET(MAP_CACHED, 31, PacketMapCached, PACKET_TO_SERVER)                         \
    PACKET(HANDSHAKE_RETURN, 32, PacketHandshakeReturn, PACKET_TO_SERVER)             \
    PACKET(VERSION_GET, 33, PacketVersionGet, PACKET_TO_CLIENT)                       \
    PACKET(VERSION_SEND, 34, PacketVersionSend, PACKET_TO_SERVER)                     \
    PACKET(EXT_INFO, 60, PacketExtInfo, PACKET_BOTH)

// Records that are parts of packets rather than packets, in the order they depend on each other.
#define PACKET_PARTS(PART)        \
    PART(PacketWorldUpdateRecord) \
    PART(PacketCTFState)          \
    PART(PacketTerritory)         \
    PART(PacketTCState)

// ---- parts ----

// One player of PacketWorldUpdate: position and orientation.
#define PacketWorldUpdateRecord_FIELDS(F) F(XYZ, x, y, z) F(XYZ, ox, oy, oz)
// The capture-the-flag state; positions in wire orientation.
#define PacketCTFState_FIELDS(F)                                                    \
    F(U8, team_1_score) F(U8, team_2_score) F(U8, capture_limit) F(U8, intels)      \
    F(INTEL, team_1, intels, 1) F(INTEL, team_2, intels, 2)                         \
    F(XYZ, team_1_base_x, team_1_base_y, team_1_base_z)                             \
    F(XYZ, team_2_base_x, team_2_base_y, team_2_base_z)
#define PacketTerritory_FIELDS(F) F(XYZ, x, y, z) F(U8, team)
#define PacketTCState_FIELDS(F) \
    F(U8, territory_count, TERRITORY_COUNT) F(ARRAY, territory, PacketTerritory, PACKET_TERRITORY_MAX)

// ---- packets ----

#define PacketPositionData_FIELDS(F) F(XYZ, x, y, z)
#define PacketOrientationData_FIELDS(F) F(XYZ, x, y, z)
// 24-byte records (player i in record order) or 25-byte ones (a player id first), read by the handler.
#define PacketWorldUpdate_FIELDS(F) F(REST, records, length)
#define PacketInputData_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, keys)
#define PacketWeaponInput_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, buttons)
#define PacketSetHP_FIELDS(F) F(U8, health) F(U8, type) F(XYZ, x, y, z)
#define PacketHit_FIELDS(F) F(U8, player_id) F(U8, hit_type)
#define PacketGrenade_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(F32, fuse) F(XYZ, x, y, z) F(XYZ, vx, vy, vz)
#define PacketSetTool_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, tool, TOOL)
#define PacketSetColor_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(BGR, blue, green, red)
#define PacketExistingPlayer_FIELDS(F)                                                         \
    F(U8, player_id, PLAYER) F(U8, team, TEAM) F(U8, weapon, WEAPON_OR_RIFLE) F(U8, tool, TOOL_OR_GUN) \
    F(U32, kills, KILLS) F(BGR, blue, green, red) F(TEXT, name, PACKET_NAME_SIZE)
#define ShortPlayerDataPacket_FIELDS(F) F(U8, player_id) F(U8, team) F(U8, weapon)
#define PacketMoveObject_FIELDS(F) F(U8, object_id) F(U8, team) F(XYZ, x, y, z)
#define PacketCreatePlayer_FIELDS(F)                                                        \
    F(U8, player_id, PLAYER) F(U8, weapon, WEAPON_OR_RIFLE) F(U8, team, TEAM) F(XYZ, x, y, z) \
    F(TEXT, name, PACKET_NAME_SIZE)
#define PacketBlockAction_FIELDS(F) \
    F(U8, player_id, KNOWN_PLAYER) F(U8, action, BLOCK_ACTION) F(I32, x) F(I32, y) F(I32, z)
#define PacketBlockLine_FIELDS(F) \
    F(U8, player_id, KNOWN_PLAYER) F(I32, sx) F(I32, sy) F(I32, sz) F(I32, ex) F(I32, ey) F(I32, ez)
// The mode data follows the 31-byte header: 52 bytes of CTF state or 209 bytes of TC state.
#define PacketStateData_FIELDS(F)                                                   \
    F(U8, player_id, PLAYER) F(BGR, fog_blue, fog_green, fog_red)                   \
    F(BGR, team_1_blue, team_1_green, team_1_red)                                   \
    F(BGR, team_2_blue, team_2_green, team_2_red)                                   \
    F(CHARS, team_1_name, PACKET_TEAM_NAME_WIRE) F(CHARS, team_2_name, PACKET_TEAM_NAME_WIRE) \
    F(U8, gamemode)                                                                 \
    F(RECORD_IF, ctf, PacketCTFState, gamemode, 0)                                  \
    F(RECORD_IF, tc, PacketTCState, gamemode, 1)
#define PacketKillAction_FIELDS(F) \
    F(U8, victim_id, KNOWN_PLAYER) F(U8, killer_id, PLAYER) F(U8, kill_type, KILL_TYPE) F(U8, respawn_time)
#define PacketChatMessage_FIELDS(F) F(U8, player_id, PLAYER) F(U8, chat_type) F(TEXT, text, PACKET_CHAT_SIZE)
// The short form carries the size only; the long one adds the checksum and the map name.
#define PacketMapStart_FIELDS(F) \
    F(U32, map_size) F(LONG_FORM, long_form) F(U32_BE, crc32) F(TEXT, name, PACKET_MAP_NAME_SIZE)
#define PacketMapChunk_FIELDS(F) F(REST, data, length)
#define PacketPlayerLeft_FIELDS(F) F(U8, player_id, KNOWN_PLAYER)
#define PacketTerritoryCapture_FIELDS(F) F(U8, territory_id) F(U8, winning) F(U8, team)
#define PacketProgressBar_FIELDS(F) F(U8, territory_id) F(U8, team) F(I8, rate) F(F32, progress)
#define PacketIntelCapture_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, winning)
#define PacketIntelPickup_FIELDS(F) F(U8, player_id, KNOWN_PLAYER)
#define PacketIntelDrop_FIELDS(F) F(U8, player_id, PLAYER) F(XYZ, x, y, z)
#define PacketRestock_FIELDS(F)
#define PacketFogColor_FIELDS(F) F(U8, alpha) F(BGR, blue, green, red)
#define PacketWeaponReload_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, ammo) F(U8, reserved)
#define PacketChangeTeam_FIELDS(F) F(U8, player_id) F(U8, team)
#define ChangeWeaponPacket_FIELDS(F) F(U8, player_id, KNOWN_PLAYER) F(U8, weapon, WEAPON)
#define PacketHandshakeInit_FIELDS(F) F(REST, challenge, length)
#define PacketMapCached_FIELDS(F) F(U8, cached)
#define PacketHandshakeReturn_FIELDS(F) F(REST, challenge, length)
#define PacketVersionGet_FIELDS(F)
#define PacketVersionSend_FIELDS(F) \
    F(U8, client) F(U8, major) F(U8, minor) F(U8, revision) F(TEXT_TO_END, os, PACKET_VERSION_TEXT_SIZE)
#define PacketExtInfo_FIELDS(F) F(U8, count) F(PAIRS, ids, versions, count)
