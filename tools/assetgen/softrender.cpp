/*
 * Builds pictures of voxel models on the CPU, without a graphics device. The soft_add functions
 * append flat-coloured triangles to a list that belongs to the caller, so several models can be
 * gathered into one scene. Either soft_render (orthographic) or soft_render_eye (perspective) then
 * turns a copy of that list into pixel coordinates and passes it to raster, which resolves
 * overlaps with a depth buffer. That buffer lasts for one render call, so models that should hide
 * each other must be in the same list.
 */
#include "softrender.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

// out is written row by row while p is still being read, so the two must not be the same array.
void apply(const SoftAffine& a, const float p[3], float out[3]) {
    for (int r = 0; r < 3; r++) out[r] = a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2] + a.m[r][3];
}

// Turns by yaw about the vertical axis, then by pitch about the screen's x axis. With both at zero
// the point is unchanged, so the viewer is on the +z side; at a pitch of 90 degrees height becomes
// depth, which gives a view from above.
void project(const SoftView& view, const float p[3], float out[3]) {
    float cy = std::cos(view.yaw), sy = std::sin(view.yaw), cp = std::cos(view.pitch), sp = std::sin(view.pitch);
    float x = cy * p[0] + sy * p[2], z = -sy * p[0] + cy * p[2], y = p[1];
    out[0] = x;
    out[1] = cp * y - sp * z;
    out[2] = sp * y + cp * z;
}

// Fills screen-space triangles (x, y in pixels, depth growing towards the viewer) into the rectangle.
void raster(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& screen) {
    std::vector<float> depth(size_t(rw) * rh, -1e9f);
    for (const SoftTri& t : screen) {
        const float *a = t.v[0], *b = t.v[1], *c = t.v[2];
        float area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        // An edge-on triangle would divide by nearly zero below. The sign of area is kept, so the
        // weights are positive inside for either winding and back faces are drawn too.
        if (std::fabs(area) < 1e-6f) continue;
        // Clamping the box to the rectangle also keeps the depth index below in range.
        int x0 = std::max(rx, int(std::floor(std::min({a[0], b[0], c[0]})))),
            x1 = std::min(rx + rw - 1, int(std::ceil(std::max({a[0], b[0], c[0]})))),
            y0 = std::max(ry, int(std::floor(std::min({a[1], b[1], c[1]})))),
            y1 = std::min(ry + rh - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                float px = x + 0.5f, py = y + 0.5f;
                float w0 = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area;
                float w1 = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area;
                float w2 = 1 - w0 - w1;
                // The small tolerance keeps pixel centres on an edge shared by two triangles from
                // being missed by both.
                if (w0 < -1e-4f || w1 < -1e-4f || w2 < -1e-4f) continue;
                float z = w0 * a[2] + w1 * b[2] + w2 * c[2];
                float& d = depth[size_t(y - ry) * rw + (x - rx)];
                // Near-equal depths let the later triangle win, so list order decides between
                // coplanar faces.
                if (z < d - 1e-6f) continue;
                d = z;
                img_set(img, x, y, t.color);
            }
    }
}

}  // namespace

SoftAffine soft_translate(float x, float y, float z) {
    SoftAffine a;
    a.m[0][3] = x;
    a.m[1][3] = y;
    a.m[2][3] = z;
    return a;
}

// Adds the exposed faces of a model as triangles, in model space as the program places voxels
// (x across, y up, z forward), shaded per face as the program does.
void soft_add_model(std::vector<SoftTri>& tris, const Kv6File& f, float scale, const SoftAffine& xf, uint32_t team,
                    const SoftLight* light) {
    // zpiv as the program keeps it: measured from the bottom.
    float zpiv = float(f.zsiz) - f.zpiv;
    // Faces in face-bit order: corners of the unit cube (x, y, z in model space), and the shade.
    static const int corners[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},  // -x
        {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},  // +x
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},  // file -y: model -z
        {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},  // file +y: model +z
        {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},  // top: +y
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},  // bottom: -y
    };
    // Indexed by the same face bit as corners, so both tables must keep the same order.
    static const float shade[6] = {0.85f, 0.8f, 0.95f, 0.9f, 1.0f, 0.6f};
    for (const Kv6Record& v : f.voxels) {
        // VOX_TEAM is a marker, replaced here. Colours at this stage have red in bits 16 to 23,
        // unlike Image pixels; img_rgba does the reordering below.
        uint32_t rgb = v.color == VOX_TEAM ? team : v.color;
        float lit = 1.0f;
        if (light) {
            float n[3], m[3], w[3];
            kv6_normal(v.normal, n);
            m[0] = n[0], m[1] = -n[2], m[2] = n[1];  // file (x, y, z down) to model (x, up, depth)
            // Only the 3x3 part is applied, since a translation must not alter a direction.
            // Dividing by len below cancels any scaling in xf.
            for (int r = 0; r < 3; r++) w[r] = xf.m[r][0] * m[0] + xf.m[r][1] * m[1] + xf.m[r][2] * m[2];
            float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            float d = len > 0 ? (w[0] * light->dir[0] + w[1] * light->dir[1] + w[2] * light->dir[2]) / len : 0.0f;
            // With a unit dir, f = 0.5 gives 0.7 for voxels turned away and 1.2 for those facing
            // the light; hence the cap at 255 below.
            lit = 0.2f + light->f + light->f * std::max(0.0f, d);
        }
        // File z counts down from the top, so it is flipped: with zsiz 6, z = 5 is the bottom
        // layer and becomes 0.
        float base[3] = {scale * (float(v.x) - f.xpiv), scale * (float(f.zsiz - 1 - v.z) - zpiv),
                         scale * (float(v.y) - f.ypiv)};
        for (int b = 0; b < 6; b++) {
            if (!(v.faces & (1 << b))) continue;
            int r = int((rgb >> 16 & 255) * shade[b]), g = int((rgb >> 8 & 255) * shade[b]), bl = int((rgb & 255) * shade[b]);
            r = std::min(255, int(r * lit)), g = std::min(255, int(g * lit)), bl = std::min(255, int(bl * lit));
            float q[4][3];
            for (int c = 0; c < 4; c++) {
                float p[3];
                for (int k = 0; k < 3; k++) p[k] = base[k] + scale * corners[b][c][k];
                apply(xf, p, q[c]);
            }
            // The quad is split along the diagonal from corner 0 to corner 2, which needs the
            // corners listed in order round the face.
            SoftTri t1, t2;
            for (int k = 0; k < 3; k++) {
                t1.v[0][k] = q[0][k], t1.v[1][k] = q[1][k], t1.v[2][k] = q[2][k];
                t2.v[0][k] = q[0][k], t2.v[1][k] = q[2][k], t2.v[2][k] = q[3][k];
            }
            t1.color = t2.color = img_rgba(r, g, bl);
            tris.push_back(t1);
            tris.push_back(t2);
        }
    }
}

// Orthographic view fitted to the rectangle (or at the given pixels per unit when ppu > 0).
void soft_render(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, const SoftView& view, float ppu) {
    if (tris.empty()) return;
    std::vector<SoftTri> p(tris.size());
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < tris.size(); i++) {
        p[i].color = tris[i].color;
        for (int c = 0; c < 3; c++) {
            project(view, tris[i].v[c], p[i].v[c]);
            minx = std::min(minx, p[i].v[c][0]);
            maxx = std::max(maxx, p[i].v[c][0]);
            miny = std::min(miny, p[i].v[c][1]);
            maxy = std::max(maxy, p[i].v[c][1]);
        }
    }
    // The tighter direction sets the scale, with a tenth left as margin: a scene 2 wide and 1 high
    // in 100 x 100 pixels gets 0.9 * min(50, 100) = 45. The 1e-3 floor avoids dividing by a zero
    // extent.
    if (ppu <= 0) ppu = 0.9f * std::min(rw / std::max(1e-3f, maxx - minx), rh / std::max(1e-3f, maxy - miny));
    // Puts the middle of the bounds at the middle of the rectangle. The y signs are reversed
    // because image rows run downwards.
    float ox = rx + rw / 2.0f - ppu * (minx + maxx) / 2, oy = ry + rh / 2.0f + ppu * (miny + maxy) / 2;
    for (SoftTri& t : p)
        for (auto& v : t.v) {
            v[0] = ox + v[0] * ppu;
            v[1] = oy - v[1] * ppu;
        }
    raster(img, rx, ry, rw, rh, p);
}

// The view from an eye at the origin looking along +z (model +x is to the left), as the first-person
// camera sees the held item.
void soft_render_eye(Image& img, int rx, int ry, int rw, int rh, const std::vector<SoftTri>& tris, float fovy_degrees) {
    // Dividing by 360 both halves the angle and converts it to radians: 90 degrees and 200 rows
    // give f = 100.
    float f = (rh / 2.0f) / std::tan(fovy_degrees * PI / 360.0f);
    std::vector<SoftTri> p;
    for (const SoftTri& t : tris) {
        SoftTri s;
        s.color = t.color;
        bool visible = true;
        for (int c = 0; c < 3; c++) {
            float z = t.v[c][2];
            // A triangle with a corner nearer than 0.1 is dropped whole, not clipped.
            if (z < 0.1f) visible = false;
            s.v[c][0] = rx + rw / 2.0f - t.v[c][0] / z * f;
            s.v[c][1] = ry + rh / 2.0f - t.v[c][1] / z * f;
            // The reciprocal varies linearly across the screen, so raster may interpolate it
            // directly, and it grows towards the viewer as raster expects.
            s.v[c][2] = 1.0f / z;
        }
        if (visible) p.push_back(s);
    }
    raster(img, rx, ry, rw, rh, p);
}


bool soft_add_first_person(std::vector<SoftTri>& tris, const std::function<const Kv6File*(const std::string&)>& find,
                           const std::string& item, bool arms, uint32_t team, const SoftLight* light) {
    const Kv6File *arm_model = find("playerarms"), *tool = find(item);
    // The arms model must exist even when arms is false. Nothing has been added yet, so a failure
    // leaves tris as it was.
    if (!arm_model || !tool) return false;
    if (arms) soft_add_model(tris, *arm_model, 0.1f, soft_translate(0, SOFT_FP_DOWN, SOFT_FP_BACK), team, light);
    soft_add_model(tris, *tool, 0.05f, soft_translate(SOFT_ITEM_RIGHT, SOFT_FP_DOWN, SOFT_FP_BACK + SOFT_ITEM_AHEAD),
                   team, light);
    return true;
}

bool soft_add_player(std::vector<SoftTri>& tris, const std::function<const Kv6File*(const std::string&)>& find,
                     bool crouch, const std::string& item, uint32_t team, const SoftLight* light) {
    const Kv6File *head = find("playerhead"), *torso = find(crouch ? "playertorsoc" : "playertorso"),
                  *leg = find(crouch ? "playerlegc" : "playerleg"), *arms = find("playerarms"), *tool = find(item);
    if (!head || !torso || !leg || !arms || !tool) return false;
    soft_add_model(tris, *head, 0.1f, SoftAffine{}, team, light);
    soft_add_model(tris, *torso, 0.1f, SoftAffine{}, team, light);
    // Legs beside each other under the torso's outer edges; crouched they sit back and higher.
    float lx = (float(torso->xsiz) - float(leg->xsiz)) * 0.05f, tz = float(torso->zsiz) * 0.1f;
    // lx is half the width difference: a torso of 8 and a leg of 3 voxels give 0.25, so the leg's
    // outer side lies at 0.4, level with the torso's.
    for (int s = -1; s <= 1; s += 2) {
        SoftAffine at = crouch ? soft_translate(s * lx, -0.6f * tz, -0.75f * tz) : soft_translate(s * lx, -tz, 0);
        soft_add_model(tris, *leg, 0.1f, at, team, light);
    }
    float arm_y = crouch ? -0.1f : -0.2f;
    soft_add_model(tris, *arms, 0.1f, soft_translate(0, arm_y, 0), team, light);
    // The offset must match the right fist modelled in arms(); sharing arm_y keeps the item in the
    // hand in both stances.
    soft_add_model(tris, *tool, 0.05f, soft_translate(-0.34f, arm_y, 1.0f), team, light);
    return true;
}
