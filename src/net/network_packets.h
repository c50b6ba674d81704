#pragma once
// The game protocol's packets: one record per packet, a reader that fills the record field by field
// from the payload bytes and a writer that lays it out again. Both are driven by one layout table
// (packet_layouts), which also gives every packet's size. A payload is the packet without its id byte.
#include <cstddef>
#include <cstdint>

enum {
    PACKET_POSITION_DATA = 0,
    PACKET_ORIENTATION_DATA = 1,
    PACKET_WORLD_UPDATE = 2,
    PACKET_INPUT_DATA = 3,
    PACKET_WEAPON_INPUT = 4,
    PACKET_SET_HP = 5, // server to client
    PACKET_HIT = 5,    // client to server
    PACKET_GRENADE = 6,
    PACKET_SET_TOOL = 7,
    PACKET_SET_COLOR = 8,
    PACKET_EXISTING_PLAYER = 9,
    PACKET_SHORT_PLAYER_DATA = 10,
    PACKET_MOVE_OBJECT = 11,
    PACKET_CREATE_PLAYER = 12,
    PACKET_BLOCK_ACTION = 13,
    PACKET_BLOCK_LINE = 14,
    PACKET_STATE_DATA = 15,
    PACKET_KILL_ACTION = 16,
    PACKET_CHAT_MESSAGE = 17,
    PACKET_MAP_START = 18,
    PACKET_MAP_CHUNK = 19,
    PACKET_PLAYER_LEFT = 20,
    PACKET_TERRITORY_CAPTURE = 21,
    PACKET_PROGRESS_BAR = 22,
    PACKET_INTEL_CAPTURE = 23,
    PACKET_INTEL_PICKUP = 24,
    PACKET_INTEL_DROP = 25,
    PACKET_RESTOCK = 26,
    PACKET_FOG_COLOR = 27,
    PACKET_WEAPON_RELOAD = 28,
    PACKET_CHANGE_TEAM = 29,
    PACKET_CHANGE_WEAPON = 30,
    PACKET_HANDSHAKE_INIT = 31, // server to client
    PACKET_MAP_CACHED = 31,     // client to server
    PACKET_HANDSHAKE_RETURN = 32,
    PACKET_VERSION_GET = 33,
    PACKET_VERSION_SEND = 34,
    PACKET_EXT_INFO = 60,
};

// Which way a packet travels; packets marked both have one record for the two directions.
enum { PACKET_TO_CLIENT = 1, PACKET_TO_SERVER = 2, PACKET_BOTH = 3 };

// Texts from the wire are cut to these capacities (terminating zero included).
enum {
    PACKET_NAME_SIZE = 20,      // player names: 19 characters, what a player record holds
    PACKET_TEAM_NAME_SIZE = 11, // 10 bytes on the wire plus the terminator
    PACKET_MAP_NAME_SIZE = 64,
    PACKET_CHAT_SIZE = 256,
    PACKET_VERSION_TEXT_SIZE = 64,
    PACKET_STATE_HEADER_SIZE = 31,
    PACKET_STATE_CTF_SIZE = 52,
    PACKET_STATE_TC_SIZE = 209,
    PACKET_TERRITORY_MAX = 16,
    PACKET_WORLD_RECORD_SIZE = 24,
    PACKET_MAX_PAYLOAD = 1024, // largest payload any writer produces (chat lines, the state data)
};

struct PacketPositionData { float x, y, z; };
struct PacketOrientationData { float x, y, z; };
// The records follow as raw bytes; PacketWorldUpdateRecord reads one of them.
struct PacketWorldUpdate { const uint8_t* records; int length; };
struct PacketWorldUpdateRecord { float x, y, z, ox, oy, oz; };
struct PacketInputData { uint8_t player_id, keys; };
struct PacketWeaponInput { uint8_t player_id, buttons; };
struct PacketSetHP { uint8_t health, type; float x, y, z; };
struct PacketHit { uint8_t player_id, hit_type; };
struct PacketGrenade { uint8_t player_id; float fuse, x, y, z, vx, vy, vz; };
struct PacketSetTool { uint8_t player_id, tool; };
struct PacketSetColor { uint8_t player_id, blue, green, red; };
struct PacketExistingPlayer {
    uint8_t player_id, team, weapon, tool;
    uint32_t kills;
    uint8_t blue, green, red;
    char name[PACKET_NAME_SIZE];
};
struct ShortPlayerDataPacket { uint8_t player_id, team, weapon; };
struct PacketMoveObject { uint8_t object_id, team; float x, y, z; };
struct PacketCreatePlayer {
    uint8_t player_id, weapon, team;
    float x, y, z;
    char name[PACKET_NAME_SIZE];
};
struct PacketBlockAction { uint8_t player_id, action; int32_t x, y, z; };
struct PacketBlockLine { uint8_t player_id; int32_t sx, sy, sz, ex, ey, ez; };

// Intel and base records of the capture-the-flag state: when an intel is held only holder is
// meaningful (the first byte on the wire), otherwise x, y, z.
struct PacketCTFState {
    uint8_t team_1_score, team_2_score, capture_limit, intels;
    uint8_t team_1_holder;
    float team_1_intel_x, team_1_intel_y, team_1_intel_z;
    uint8_t team_2_holder;
    float team_2_intel_x, team_2_intel_y, team_2_intel_z;
    float team_1_base_x, team_1_base_y, team_1_base_z;
    float team_2_base_x, team_2_base_y, team_2_base_z;
};
struct PacketTerritory { float x, y, z; uint8_t team; };
struct PacketTCState {
    uint8_t territory_count;
    PacketTerritory territory[PACKET_TERRITORY_MAX];
};
struct PacketStateData {
    uint8_t player_id;
    uint8_t fog_blue, fog_green, fog_red;
    uint8_t team_1_blue, team_1_green, team_1_red;
    uint8_t team_2_blue, team_2_green, team_2_red;
    char team_1_name[PACKET_TEAM_NAME_SIZE];
    char team_2_name[PACKET_TEAM_NAME_SIZE];
    uint8_t gamemode;
    PacketCTFState ctf; // gamemode 0
    PacketTCState tc;   // gamemode 1
};
struct PacketKillAction { uint8_t victim_id, killer_id, kill_type, respawn_time; };
struct PacketChatMessage {
    uint8_t player_id, chat_type;
    char text[PACKET_CHAT_SIZE];
    int text_length; // bytes of text before the terminator
};
struct PacketMapStart {
    uint32_t map_size;
    int long_form; // the form with checksum and name
    uint32_t crc32;
    char name[PACKET_MAP_NAME_SIZE];
};
struct PacketMapChunk { const uint8_t* data; int length; };
struct PacketPlayerLeft { uint8_t player_id; };
struct PacketTerritoryCapture { uint8_t territory_id, winning, team; };
struct PacketProgressBar { uint8_t territory_id, team; int8_t rate; float progress; };
struct PacketIntelCapture { uint8_t player_id, winning; };
struct PacketIntelPickup { uint8_t player_id; };
struct PacketIntelDrop { uint8_t player_id; float x, y, z; };
struct PacketRestock { uint8_t unused; };
struct PacketFogColor { uint8_t alpha, blue, green, red; };
struct PacketWeaponReload { uint8_t player_id, ammo, reserved; };
struct PacketChangeTeam { uint8_t player_id, team; };
struct ChangeWeaponPacket { uint8_t player_id, weapon; };
struct PacketHandshakeInit { const uint8_t* challenge; int length; };
struct PacketMapCached { uint8_t cached; };
struct PacketHandshakeReturn { const uint8_t* challenge; int length; };
struct PacketVersionGet { uint8_t unused; };
struct PacketVersionSend {
    uint8_t client, major, minor, revision;
    char os[PACKET_VERSION_TEXT_SIZE];
    int os_length;
};
struct PacketExtInfo {
    uint8_t count;
    uint8_t ids[255];
    uint8_t versions[255];
};

// Field kinds of the layout table.
enum {
    PACKET_FIELD_U8,
    PACKET_FIELD_I8,
    PACKET_FIELD_U32,
    PACKET_FIELD_U32_BE, // most significant byte first
    PACKET_FIELD_I32,
    PACKET_FIELD_F32,
    PACKET_FIELD_CHARS,       // fixed number of bytes into a text, terminator added
    PACKET_FIELD_TEXT,        // zero-terminated or running to the end; written with a zero byte
    PACKET_FIELD_TEXT_TO_END, // runs to the end; written without a zero byte
    PACKET_FIELD_REST,        // the remaining bytes, kept as pointer and length into the payload
    PACKET_FIELD_PAIRS,       // count (the previous U8 field) pairs of bytes
};

struct PacketField {
    uint8_t kind;
    uint16_t wire_offset;
    uint16_t record_offset;
    uint16_t size;          // CHARS: bytes on the wire; texts: capacity in the record
    uint16_t length_offset; // texts and REST: where the record keeps the length
};

struct PacketLayout {
    uint8_t id;
    uint8_t direction;
    const char* name;
    int fixed_size;  // bytes before any variable part: a shorter payload is refused
    int short_size;  // for packets with a short form (the map start): the short form's size, else 0
    int any_length;  // the payload is not read beyond fixed_size
    const PacketField* fields;
    int field_count;
};

extern const PacketLayout packet_layouts[];
extern const int packet_layout_count;
// The layout of a packet id in one direction (PACKET_TO_CLIENT or PACKET_TO_SERVER); nullptr if none.
const PacketLayout* packet_layout_find(int id, int direction);

// Every reader returns false, without touching anything outside the payload, when the payload is
// shorter than its layout; longer payloads are read as far as the layout goes. Every writer returns
// the payload length it wrote, or 0 when it does not fit into capacity.
#define PACKET_DECLARE(T)                                                 \
    bool packet_read_##T(const uint8_t* payload, int length, T* out);    \
    int packet_write_##T(const T* in, uint8_t* out, int capacity);
PACKET_DECLARE(PacketPositionData)
PACKET_DECLARE(PacketOrientationData)
PACKET_DECLARE(PacketWorldUpdate)
PACKET_DECLARE(PacketWorldUpdateRecord)
PACKET_DECLARE(PacketInputData)
PACKET_DECLARE(PacketWeaponInput)
PACKET_DECLARE(PacketSetHP)
PACKET_DECLARE(PacketHit)
PACKET_DECLARE(PacketGrenade)
PACKET_DECLARE(PacketSetTool)
PACKET_DECLARE(PacketSetColor)
PACKET_DECLARE(PacketExistingPlayer)
PACKET_DECLARE(ShortPlayerDataPacket)
PACKET_DECLARE(PacketMoveObject)
PACKET_DECLARE(PacketCreatePlayer)
PACKET_DECLARE(PacketBlockAction)
PACKET_DECLARE(PacketBlockLine)
PACKET_DECLARE(PacketStateData)
PACKET_DECLARE(PacketKillAction)
PACKET_DECLARE(PacketChatMessage)
PACKET_DECLARE(PacketMapStart)
PACKET_DECLARE(PacketMapChunk)
PACKET_DECLARE(PacketPlayerLeft)
PACKET_DECLARE(PacketTerritoryCapture)
PACKET_DECLARE(PacketProgressBar)
PACKET_DECLARE(PacketIntelCapture)
PACKET_DECLARE(PacketIntelPickup)
PACKET_DECLARE(PacketIntelDrop)
PACKET_DECLARE(PacketRestock)
PACKET_DECLARE(PacketFogColor)
PACKET_DECLARE(PacketWeaponReload)
PACKET_DECLARE(PacketChangeTeam)
PACKET_DECLARE(ChangeWeaponPacket)
PACKET_DECLARE(PacketHandshakeInit)
PACKET_DECLARE(PacketMapCached)
PACKET_DECLARE(PacketHandshakeReturn)
PACKET_DECLARE(PacketVersionGet)
PACKET_DECLARE(PacketVersionSend)
PACKET_DECLARE(PacketExtInfo)
#undef PACKET_DECLARE
