#pragma once
// The lines put in front of every shader body: the version line of the context's language and,
// for OpenGL ES, the precision defaults that desktop GLSL does not need. One body serves both.

#include <string_view>

namespace ironpaw::render_detail {

enum class ShaderDialect { Glsl330Core, GlslEs300 };

inline constexpr std::string_view ShaderPrelude(ShaderDialect dialect) {
    return dialect == ShaderDialect::GlslEs300
               ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
               : "#version 330 core\n";
}

}  // namespace ironpaw::render_detail
