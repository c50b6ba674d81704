#pragma once
// Shared by the world-drawing tests and benchmarks: a real map loaded, every chunk meshed by the
// real workers and uploaded, and the world pass of a frame drawn from the camera.
#include <GL/glew.h>

#include <chrono>
#include <thread>

#include "game/camera.h"
#include "world/chunk.h"
#include "render/chunk_render.h"
#include "base/config.h"
#include "render/gl_helpers.h"
#include "world/map.h"
#include "base/matrix.h"

// Queues every chunk and uploads results until all of them arrived; false after timeout_s.
inline bool render_world_rebuild(double timeout_s = 60.0) {
    chunks_start();
    uint64_t start = chunks_uploaded_count() + chunks_dropped_count();
    chunk_rebuild_all();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (chunks_uploaded_count() + chunks_dropped_count() - start < static_cast<uint64_t>(CHUNK_COUNT)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        chunks_apply_results();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// What the frame does before its world pass: results applied, the clear to the fog colour, the
// camera.
inline void render_world_begin(int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
    glEnable(GL_DEPTH_TEST);
    glDepthRange(0.0, 1.0);
    chunks_apply_results();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_use(projection_matrix);
    matrix_set_identity();
    matrix_perspective_fov(camera_fov(), static_cast<float>(width) / height, 0.1f, settings.render_distance + 64.0f);
    matrix_send_projection();
    matrix_use(view_matrix);
    matrix_set_identity();
    camera_apply();
    matrix_use(model_matrix);
    matrix_set_identity();
    matrix_send_modelview();
    frustum_update();
}

// The world pass: fog, chunks, then what models draws (the frame's players, say: flat-shaded,
// under the fog, with the frame's matrices sent), and the clear that hides everything when the
// camera sits inside a block.
inline void render_world_pass(bool with_fog = true, bool hide_inside = true, void (*models)(void) = nullptr) {
    if (with_fog)
        spherical_fog_begin(camera.x, camera.z);
    glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
    matrix_send_modelview();
    chunks_draw();
    if (models) {
        glShadeModel(GL_FLAT);
        matrix_send_projection();
        matrix_send_modelview();
        models();
        matrix_send_modelview();
    }
    if (hide_inside && camera_inside_block())
        glClear(GL_COLOR_BUFFER_BIT);
    if (with_fog)
        spherical_fog_end();
    glShadeModel(GL_FLAT);
}

// The world part of a frame.
inline void render_world_frame(int width, int height, bool with_fog = true, bool hide_inside = true) {
    render_world_begin(width, height);
    render_world_pass(with_fog, hide_inside);
}
