// The KV6 loader: the file is outside input, so every count is checked against the bytes that are
// really there before anything is read, and nothing reaches the model unless the whole file adds up.
#include "render/kv6_load.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "base/bytes.h"
#include "base/log.h"

namespace {

// Filled once by normal_table's constructor and handed out read-only through the kv6_normals
// reference below.
float normals[256][3];

constexpr uint32_t KV6_MAGIC = 0x6C78764B; // "Kvxl"
constexpr size_t HEADER_BYTES = 32;
// Bytes of a record as read below: colour in 0 to 3 (the top one is masked off), z in 4 and 5, the
// face bits in 6, the normal index in 7.
constexpr size_t RECORD_BYTES = 8;
// Pivots far outside any model would only push it out of sight; they also keep the arithmetic finite.
constexpr float MAX_PIVOT = 65536.0f;

// The normals lie on a golden-angle spiral from the bottom pole to the top one; the last entry
// points straight down the file's z axis.
struct NormalTable {
    NormalTable() {
        const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
        // z runs from -254/255 at i = 0 through 0 at i = 127 to 254/255 at i = 254, so 1 - z * z
        // stays positive and the square root is real.
        for (int i = 0; i < 255; i++) {
            double z = (2.0 * i - 254.0) / 255.0;
            double r = std::sqrt(1.0 - z * z);
            double theta = i * golden;
            normals[i][0] = static_cast<float>(r * std::cos(theta));
            normals[i][1] = static_cast<float>(r * std::sin(theta));
            normals[i][2] = static_cast<float>(z);
        }
        normals[255][0] = 0.0f;
        normals[255][1] = 0.0f;
        normals[255][2] = 1.0f;
    }
};
// Constructed during static initialisation, so the table is ready once main runs; a static
// initialiser in another source file cannot count on it.
const NormalTable normal_table;

// Also wipes whatever the model held from an earlier load. Returns false so that a failed check
// can reject and leave in one statement.
bool reject(KV6Model* model, const char* name, const char* reason) {
    log_warn("Model '%s' is not a usable KV6 file (%s): drawn empty", name ? name : "(unnamed)", reason);
    model->xsiz = model->ysiz = model->zsiz = 0;
    model->xpiv = model->ypiv = model->zpiv = 0.0f;
    model->voxels.clear();
    model->voxel_count = 0;
    return false;
}

bool pivot_sane(float p) { return std::isfinite(p) && std::fabs(p) <= MAX_PIVOT; }

} // namespace

const float (&kv6_normals)[256][3] = normals;

bool kv6_load(KV6Model* model, const uint8_t* bytes, size_t length, const char* name) {
    char reason[160];
    // Covers the fixed-offset reads below, the last of which takes bytes 28 to 31.
    if (!bytes || length < HEADER_BYTES)
        return reject(model, name, "shorter than its header");
    if (static_cast<uint32_t>(read_le32(bytes, 0)) != KV6_MAGIC)
        return reject(model, name, "wrong magic");
    const uint32_t xsiz = static_cast<uint32_t>(read_le32(bytes, 4));
    const uint32_t ysiz = static_cast<uint32_t>(read_le32(bytes, 8));
    const uint32_t zsiz = static_cast<uint32_t>(read_le32(bytes, 12));
    const float xpiv = read_le_float(bytes, 16);
    const float ypiv = read_le_float(bytes, 20);
    const float zpiv = read_le_float(bytes, 24);
    const uint32_t count = static_cast<uint32_t>(read_le32(bytes, 28));
    // The sizes are unsigned, so a negative one in the file shows up as a huge number and fails
    // here. The bound also makes the later narrowing to 16 bits lossless.
    if (xsiz == 0 || ysiz == 0 || zsiz == 0 || xsiz > KV6_MAX_SIDE || ysiz > KV6_MAX_SIDE || zsiz > KV6_MAX_SIDE) {
        snprintf(reason, sizeof reason, "size %u x %u x %u outside 1..%u", xsiz, ysiz, zsiz, KV6_MAX_SIDE);
        return reject(model, name, reason);
    }
    if (!pivot_sane(xpiv) || !pivot_sane(ypiv) || !pivot_sane(zpiv))
        return reject(model, name, "pivot not a usable number");
    const uint64_t cells = static_cast<uint64_t>(xsiz) * ysiz * zsiz;
    // Checked before the reserve below, so a forged count cannot ask for a huge allocation.
    if (count > KV6_MAX_VOXELS) {
        snprintf(reason, sizeof reason, "%u voxels, more than the %u a model may have", count, KV6_MAX_VOXELS);
        return reject(model, name, reason);
    }
    if (count > cells) {
        snprintf(reason, sizeof reason, "%u voxels in %llu cells", count, static_cast<unsigned long long>(cells));
        return reject(model, name, reason);
    }
    const uint64_t columns = static_cast<uint64_t>(xsiz) * ysiz;
    // For a 2 x 3 model with 5 voxels, the records end at 32 + 40 = 72, the column table starts at
    // 72 + 8 = 80 and 80 + 12 = 92 bytes are needed. Bytes beyond that are ignored.
    const uint64_t records_end = HEADER_BYTES + RECORD_BYTES * static_cast<uint64_t>(count);
    const uint64_t column_table = records_end + 4ull * xsiz; // the per-slice counts are skipped
    const uint64_t needed = column_table + 2ull * columns;
    if (length < needed) {
        snprintf(reason, sizeof reason, "%zu bytes where %u voxels need %llu", length, count,
                 static_cast<unsigned long long>(needed));
        return reject(model, name, reason);
    }

    // The column counts decide which records belong where: they must fit the model's height and
    // account for every record, no more and no fewer.
    uint64_t total = 0;
    for (uint64_t c = 0; c < columns; c++) {
        const uint16_t n = read_le16(bytes, column_table + 2 * c);
        if (n > zsiz) {
            snprintf(reason, sizeof reason, "column %llu holds %u voxels, the model is %u high",
                     static_cast<unsigned long long>(c), n, zsiz);
            return reject(model, name, reason);
        }
        total += n;
    }
    // The record loop below advances by these same counts and does no length check of its own;
    // this equality makes it stop exactly at records_end.
    if (total != count) {
        snprintf(reason, sizeof reason, "column counts add up to %llu, not to the %u voxels",
                 static_cast<unsigned long long>(total), count);
        return reject(model, name, reason);
    }

    std::vector<KV6Voxel> voxels;
    try {
        voxels.reserve(count);
    } catch (const std::bad_alloc&) {
        log_memory_failure("kv6_load", __LINE__);
    }
    size_t record = HEADER_BYTES;
    for (uint32_t x = 0; x < xsiz; x++)
        for (uint32_t y = 0; y < ysiz; y++) {
            // Records carry no x or y: their position follows from the column order, with y
            // running fastest, while record carries on from one column to the next.
            const uint16_t n = read_le16(bytes, column_table + 2 * (static_cast<uint64_t>(x) * ysiz + y));
            for (uint16_t i = 0; i < n; i++, record += RECORD_BYTES) {
                const uint32_t rgb = static_cast<uint32_t>(read_le32(bytes, record)) & 0xFFFFFFu;
                const uint16_t z = read_le16(bytes, record + 4);
                const uint8_t faces = read_u8(bytes, record + 6);
                const uint8_t normal = read_u8(bytes, record + 7);
                // Must come before the flip below, where z equal to zsiz would turn into -1.
                if (z >= zsiz) {
                    snprintf(reason, sizeof reason, "voxel at z %u in a model %u high", z, zsiz);
                    return reject(model, name, reason);
                }
                KV6Voxel v;
                v.xy = x | y << 16;
                // Turns the file's downward z into a height: in a model 10 high, z 0 becomes 9 and
                // z 9 becomes 0.
                v.z = static_cast<int16_t>(zsiz - 1 - z);
                v.visfaces = faces & 0x3F;
                // Colour 0x102030 with normal 5 is stored as 0x05102030.
                v.color = rgb | static_cast<uint32_t>(normal) << 24;
                voxels.push_back(v);
            }
        }

    // The model is first written here, after the last check that can reject.
    model->xsiz = static_cast<uint16_t>(xsiz);
    model->ysiz = static_cast<uint16_t>(ysiz);
    model->zsiz = static_cast<uint16_t>(zsiz);
    model->xpiv = xpiv;
    model->ypiv = ypiv;
    // The pivot is a position, not a cell index, so it flips without the - 1 used for voxels: 3
    // from the top of a model 10 high is 7 from the bottom.
    model->zpiv = static_cast<float>(zsiz) - zpiv;
    model->voxels = std::move(voxels);
    // Counted from the model's vector, since the local one has just been moved from.
    model->voxel_count = static_cast<int>(model->voxels.size());
    return true;
}
