#pragma once
// Voxel models in the KV6 format (the record and its checked loader: render/kv6_load): the 21 models
// of the game, and drawing them as lit cubes or as round points (the point_models setting), each in
// a team colour and the light of the place where it stands. Drawing and the batches need the GL
// context (main thread).
//
// Model space has y up: a voxel (x, y, z) of the file spans scale * (x - xpiv) across, scale *
// (z - zpiv) up (z counted from the bottom) and scale * (y - ypiv) along the model's depth, which
// is the direction the model faces once a caller aims it (matrix_aim, then 90 degrees about y).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/body.h"
#include "render/gl_helpers.h"
#include "render/kv6_load.h"

struct Ray;

// The models in loading order; weapons, tracers and casings follow the weapon order (semi, SMG,
// shotgun), so KV6_SEMI + weapon picks a weapon's model.
enum {
    KV6_PLAYERDEAD = 0,
    KV6_PLAYERHEAD,
    KV6_PLAYERTORSO,
    KV6_PLAYERTORSOC,
    KV6_PLAYERARMS,
    KV6_PLAYERLEG,
    KV6_PLAYERLEGC,
    KV6_INTEL,
    KV6_CP,
    KV6_SEMI,
    KV6_SMG,
    KV6_SHOTGUN,
    KV6_SPADE,
    KV6_BLOCK,
    KV6_GRENADE,
    KV6_SEMITRACER,
    KV6_SMGTRACER,
    KV6_SHOTGUNTRACER,
    KV6_SEMICASING,
    KV6_SMGCASING,
    KV6_SHOTGUNCASING,
    KV6_MODEL_COUNT,
};

struct KV6ModelInfo {
    const char* name; // "playerhead" for "kv6/playerhead.kv6"
    float scale;
    uint8_t colorize;
};

extern const KV6ModelInfo kv6_model_table[KV6_MODEL_COUNT];
extern KV6Model kv6_models[KV6_MODEL_COUNT];

// Loads every model of the table from "kv6/<name>.kv6". A missing file ends the process; a file
// that cannot be read or does not check out leaves its model empty (WARN). Needs no GL context;
// batches already built are forgotten, not destroyed.
void kv6_init(void);
// Deletes what the models drew with (their batches, the store of merged faces, the shaders), to be
// built again on the next draw: for when no game is shown.
void kv6_release(void);
// Forgets every GL name the models hold (batches, the point shader, the combiner texture) without
// deleting them: for when the context they belonged to is gone. Tests make a context per case.
void kv6_context_lost(void);
// Draws the model with the current model_matrix; team 0 or 1 colours the team voxels, any other
// value draws them black. A model not built yet (kv6_build_all) is built first, in the style
// point_models asks for.
void kv6_render(KV6Model* model, uint8_t team);
// The cube style draws only the runs of faces that can face the eye (set by default); clear, it
// draws whole batches and leaves the turned-away faces to back-face culling.
extern const bool& kv6_facing_runs_only;
void kv6_set_facing_runs_only(bool on);
// The cube style merges the faces into surfaces where shaders run (set by default); clear, the
// batches hold one quad per face. Takes effect when a model is next built.
extern const bool& kv6_merged_faces;
void kv6_set_merged_faces(bool on);
// Models drawn together. Where the cube style draws from the merged faces and the GL draws
// instances, each model added waits in one list, which kv6_batch_draw draws with a draw call per
// kind of model in it (at most KV6_MODEL_COUNT, however many were added); any other model is drawn
// at once, as kv6_render draws it. matrix takes model space to the world (what model_matrix would
// be), combined with the view_matrix of the moment; light is the level kv6_light_at gives; the
// colour of a colorize model is taken as it is now. A full list is drawn before it takes more.
void kv6_batch_add(KV6Model* model, uint8_t team, float light, const float matrix[16]);
// Draws the models waiting since the last call with the current projection, lights' places and fog,
// and empties the list; returns the draw calls made. The GL state is left as kv6_render leaves it.
int kv6_batch_draw(void);
constexpr int KV6_BATCH_MAX = 2048; // every part of 256 players
// The list is used where it can be (set by default); clear, every model added is drawn at once.
extern const bool& kv6_batching;
void kv6_set_batching(bool on);
// Draw calls made for models since start (two batches a model; in the cube style one per run of
// faces that can face the eye): what a frame costs in draw calls.
uint64_t kv6_draw_count(void);
// Destroys every built batch, so the next draw builds again in the current style.
void kv6_rebuild_all(void);
// Builds the batches of every model not built yet, in the current style, now rather than at its
// first draw: the start-up and a save of the settings call it, so that no frame builds a model.
void kv6_build_all(void);
// Light for a model standing in the block cell (x, y, z): half the map's sunlight there, or 0.5
// when any coordinate is negative. Applies to the models drawn after it.
void kv6_calclight(int x, int y, int z);
// The level kv6_calclight would set for that cell, setting nothing.
float kv6_light_at(int x, int y, int z);
// The light factor kv6_calclight set last.
float kv6_light(void);
// Grows rect (min x, min y, max x, max y, in normalised device coordinates) by the model's box
// under projection x view x model_matrix. False, and rect unchanged, when a corner lies at or behind
// the eye, where the projection flips.
bool kv6_screen_rect(const KV6Model* model, float rect[4]);
// Distance along the ray to the axis-aligned box around the model's box under the current matrix,
// -1 for a miss.
float kv6_intersect(const KV6Model* model, const Ray* ray);
// The eight corners of the model's box in model space (x, y, z per corner).
void kv6_box_corners(const KV6Model* model, float corners[8][3]);
// The model of a part of a body (game/body.h BODY_*). kv6_init gives the body placement every such
// model's box.
int kv6_body_model(int body_model);
