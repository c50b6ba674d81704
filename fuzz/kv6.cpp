// The KV6 loader on arbitrary bytes: it must stay inside the buffer, and what it accepts must hold
// exactly the records the file announces, every voxel inside the model's size. A rejected file
// leaves the model empty. The cube style's merged faces of an accepted model cover exactly its
// faces, inside the atlas.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/bytes.h"
#include "base/log.h"
#include "render/kv6.h"
#include "render/kv6_surface.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every rejection logs a warning; thousands a second only slow the search down.
    log_threshold_set(LOG_FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KV6Model m{};
    m.scale = 1.0f;
    if (!kv6_load(&m, data, size, "fuzz input")) {
        if (m.voxel_count != 0 || !m.voxels.empty() || m.xsiz || m.ysiz || m.zsiz)
            abort();
        return 0;
    }
    if (size < 32 || m.voxel_count != static_cast<int>(m.voxels.size()) ||
        static_cast<uint32_t>(m.voxel_count) != static_cast<uint32_t>(read_le32(data, 28)))
        abort();
    if (m.xsiz == 0 || m.ysiz == 0 || m.zsiz == 0 || m.xsiz > KV6_MAX_SIDE || m.ysiz > KV6_MAX_SIDE ||
        m.zsiz > KV6_MAX_SIDE || static_cast<uint32_t>(m.voxel_count) > KV6_MAX_VOXELS)
        abort();
    if (!std::isfinite(m.xpiv) || !std::isfinite(m.ypiv) || !std::isfinite(m.zpiv))
        abort();
    for (const KV6Voxel& v : m.voxels) {
        if ((v.xy & 0xFFFF) >= m.xsiz || (v.xy >> 16) >= m.ysiz || v.z < 0 || v.z >= m.zsiz || v.visfaces > 0x3F)
            abort();
    }
    KV6SurfaceMesh mesh;
    if (kv6_surface_mesh(&m, &mesh)) {
        size_t faces = 0, area = 0;
        for (const KV6Voxel& v : m.voxels)
            faces += static_cast<size_t>(std::popcount(v.visfaces));
        if (mesh.vertices.size() != static_cast<size_t>(mesh.rectangles) * 4 * KV6_SURFACE_FLOATS ||
            mesh.colors.size() != static_cast<size_t>(mesh.atlas_width) * static_cast<size_t>(mesh.atlas_height))
            abort();
        for (size_t q = 0; q < mesh.rectangles; q++) {
            const float* bounds = &mesh.vertices[q * 4 * KV6_SURFACE_FLOATS + 5];
            if (bounds[0] < 0.5f || bounds[1] < 0.5f || bounds[2] > static_cast<float>(mesh.atlas_width) - 0.5f ||
                bounds[3] > static_cast<float>(mesh.atlas_height) - 0.5f)
                abort();
            area += static_cast<size_t>(bounds[2] - bounds[0] + 1.0f) * static_cast<size_t>(bounds[3] - bounds[1] + 1.0f);
        }
        if (area != faces)
            abort();
    } else if (!mesh.vertices.empty()) {
        abort();
    }
    return 0;
}
