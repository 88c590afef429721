// Input scripts are text a tester writes: any bytes must give a script or an error, never a crash,
// a hang or undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The names the game's input map declares, so that scripts get past the name check.
    static const std::vector<std::string> names = {"Horizontal", "Vertical", "Jump", "Fire", "Pause"};
    auto script =
        ironpaw::InputScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), names);
    if (!script) (void)script.GetError().message.size();
    return 0;
}
