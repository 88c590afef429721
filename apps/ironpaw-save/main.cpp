// ironpaw-save: looks inside a save file without the game.
//
//   ironpaw-save dump FILE    prints the file as JSON (maps in file order, every value with its type)
//   ironpaw-save check FILE   prints whether the file can be read, and why not
//
// Exit code 0 when the file reads, 1 when it does not, 2 for a wrong command line.

#include <cstdio>
#include <string>
#include <string_view>

#include <nrbf/nrbf.h>

int main(int argc, char** argv) {
    const std::string_view command = argc == 3 ? argv[1] : "";
    if (command != "dump" && command != "check") {
        std::fprintf(stderr, "usage: ironpaw-save dump FILE | ironpaw-save check FILE\n");
        return 2;
    }
    const char* file = argv[2];
    const ironpaw::nrbf::Result<ironpaw::nrbf::Map> save = ironpaw::nrbf::ReadFile(file);
    if (command == "dump") {
        if (!save) {
            std::fprintf(stderr, "ironpaw-save: %s\n", save.GetError().message.c_str());
            return 1;
        }
        const std::string json = ironpaw::nrbf::ToJson(save.Get());
        std::fwrite(json.data(), 1, json.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!save) {
        std::printf("%s: cannot be read: %s\n", file, save.GetError().message.c_str());
        return 1;
    }
    std::printf("%s: ok, %zu entries\n", file, save.Get().Size());
    return 0;
}
