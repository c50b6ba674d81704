#pragma once
// A GL test with the game's models loaded from the build's "kv6" folder, in the cube style, with
// two teams of known colours and a black background: the set-up of the model drawing tests.
#include <filesystem>

#include "net/network.h"
#include "render/kv6.h"
#include "support/gl_fixture.h"
#include "support/settings_edit.h"
#include "support/test_file_workdir.h"
#include "support/test_world_state.h"

class Kv6Fixture : public GlFixture {
  protected:
    static constexpr uint8_t TEAM_1[3] = {40, 80, 200}, TEAM_2[3] = {200, 60, 20};
    TempWorkDir dir;
    Settings saved{};

    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure())
            return;
        saved = settings;
        std::filesystem::create_directory_symlink(std::filesystem::path(TW_GAME_DIR) / "kv6", "kv6");
        kv6_init();
        test_settings_set(&Settings::point_models, 0);
        test_settings_set(&Settings::multisamples, 0);
        world_state_test::deliver(world_state_test::teams(TEAM_1, TEAM_2));
        glEnable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override {
        kv6_set_merged_faces(true);
        kv6_rebuild_all();
        network_state_reset();
        config_settings_set(&saved);
        GlFixture::TearDown();
    }
};
