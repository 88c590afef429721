// Every shader body, with the prelude an OpenGL ES 3.0 context gets, compiles as GLSL ES 3.00 under
// the reference validator; so a construct only desktop GLSL accepts fails here, not on a phone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gl_shaders.h"
#include "shader_prelude.h"

extern char** environ;

namespace {

using ironpaw::render_detail::ShaderDialect;
using ironpaw::render_detail::ShaderPrelude;
namespace fs = std::filesystem;

struct Checked {
    bool ran = false;
    int exitCode = -1;
    std::string output;
};

// Runs the validator on one stage file (its extension names the stage); no shell is involved.
Checked Validate(const fs::path& file) {
    Checked c;
    const fs::path log = file.string() + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = "glslangValidator", path = file.string();
    std::vector<char*> argv{program.data(), path.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return c;
    int status = 0;
    waitpid(pid, &status, 0);
    c.ran = WIFEXITED(status) && WEXITSTATUS(status) != 127;
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    c.output.assign(std::istreambuf_iterator<char>(in), {});
    return c;
}

class ShaderCheck : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("ironpaw-shaders-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    Checked Check(const std::string& name, const char* body, const char* stage) {
        const fs::path file = dir / (name + "." + stage);
        std::ofstream(file) << ShaderPrelude(ShaderDialect::GlslEs300) << body;
        return Validate(file);
    }
};

TEST_F(ShaderCheck, EveryProgramCompilesAsGlslEs300) {
    for (const auto& program : ironpaw::render_detail::shaders::kPrograms) {
        for (auto [body, stage] : {std::pair{program.vertex, "vert"}, std::pair{program.fragment, "frag"}}) {
            Checked c = Check(program.name, body, stage);
            ASSERT_TRUE(c.ran) << "glslangValidator is missing (scripts/setup.sh installs glslang-tools)";
            EXPECT_EQ(c.exitCode, 0) << program.name << "." << stage << ":\n" << c.output;
        }
    }
}

TEST_F(ShaderCheck, ADesktopOnlyConstructFails) {
    // Implicit int-to-float conversion and the old fragment output: desktop GLSL takes both.
    Checked c =
        Check("desktop", "out vec4 fragColor;\nvoid main() { float a = 1; fragColor = vec4(a); }\n", "frag");
    ASSERT_TRUE(c.ran);
    EXPECT_NE(c.exitCode, 0) << c.output;
    Checked old = Check("legacy", "void main() { gl_FragColor = vec4(1.0); }\n", "frag");
    EXPECT_NE(old.exitCode, 0) << old.output;
}

}  // namespace
