/*
 * Holds the GLSL text for meshes with a shadow map, lines, particles and screen-space UI, and
 * pairs the stages in a table that code can walk. A shadowed frame needs the depth program drawn
 * first, from the light's view, because the lit program then compares against that map through the
 * same uLightViewProj. Attribute locations are fixed in the text, so vertex buffers must match
 * them by number.
 */
#pragma once
// Shader sources. Written in the common subset of GLSL 3.30 and GLSL ES 3.00: the version line
// (and ES precision defaults) are put in front when compiling, so the same text runs on the
// desktop and on phones. Sampler arrays are only indexed by constants, as ES 3.00 requires.

namespace ironpaw::render_detail::shaders {

// Mesh vertices, with the model matrix arriving as four column attributes. With scale (2, 1, 1),
// normal (1, 1, 0) becomes (0.25, 1, 0) after the division and (0.5, 1, 0) after the matrix, which
// is the correct direction before normalizing. The 1e-12 floor avoids dividing by zero on a
// flattened axis. uLightDir points the way the light travels and must have unit length; the shadow
// offset then runs from 0.5 to 1.5 times uNormalOffset.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform float uNormalOffset;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vShadowPos;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Inverse transpose of a rotation-and-scale matrix: divide by the squared axis scales. Exact
    // for every transform without shear, and far cheaper per vertex than inverse().
    vec3 scale2 = vec3(dot(aModel0.xyz, aModel0.xyz), dot(aModel1.xyz, aModel1.xyz), dot(aModel2.xyz, aModel2.xyz));
    vec3 n = normalize(mat3(model) * (aNormal / max(scale2, vec3(1e-12))));
    vNormal = n;
    vUv = aUv;
    vColor = aColor;
    // Look the shadow up a little off the surface, more so on faces turned from the light, so
    // that surfaces do not shadow themselves.
    float facing = clamp(dot(n, -uLightDir), 0.0, 1.0);
    vShadowPos = uLightViewProj * vec4(world.xyz + n * uNormalOffset * (1.5 - facing), 1.0);
    gl_Position = uViewProj * world;
}
)";

// Shadow() returns 1 for lit and 0 for shadowed, and treats points outside the map as lit. If 3 of
// 9 taps are lit and uShadowStrength is 0.6, the light is scaled by 1 - 0.6 * (2/3) = 0.6. Ambient
// light is never shadowed. Faces turned from the light skip the taps, since ndl is already 0. The
// normal is normalized again because interpolation shortens it.
inline constexpr const char* kLitFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vShadowPos;
uniform sampler2D uTexture;
uniform highp sampler2DShadow uShadowMap;
uniform int uUnlit;
uniform int uHasLight;
uniform int uShadows;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform float uShadowTexel;
out vec4 fragColor;

float Shadow() {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float sum = 0.0;
    // 3 x 3 percentage-closer filter; each tap is itself bilinear on a depth-compare texture.
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * uShadowTexel, p.z - 0.0005));
    return sum / 9.0;
}

void main() {
    vec4 albedo = vColor * texture(uTexture, vUv);
    if (uUnlit == 1) {
        fragColor = albedo;
        return;
    }
    vec3 light = uAmbient;
    if (uHasLight == 1) {
        float ndl = max(dot(normalize(vNormal), -uLightDir), 0.0);
        float lit = 1.0;
        if (uShadows == 1 && ndl > 0.0) lit = mix(1.0, Shadow(), uShadowStrength);
        light += uLightColor * ndl * lit;
    }
    fragColor = vec4(albedo.rgb * light, albedo.a);
}
)";

// Keeps the lit program's locations for position and matrix, so the same mesh and instance layout
// can feed both. The normal offset is absent here because it applies only to the lookup.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
uniform mat4 uLightViewProj;
void main() {
    gl_Position = uLightViewProj * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
}
)";

// Empty because depth is written without any shader output.
inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Positions are already in world space, and location 1 is colour here, not a normal as in the mesh
// layout.
inline constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kLineFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Particles: a unit square per instance, spread along the camera's axes, shaded as a soft disc.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCenterSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vLocal;
out vec4 vColor;
void main() {
    vLocal = aCorner * 2.0;
    vColor = aColor;
    vec3 p = aCenterSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aCenterSize.w;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// d is the squared distance from the centre, so no square root is needed. Alpha stays full up to d
// = 0.35, a radius of about 0.59; at radius 0.8, d = 0.64 leaves about 58 percent.
inline constexpr const char* kParticleFragment = R"(
in vec2 vLocal;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float d = dot(vLocal, vLocal);
    if (d > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.35, 1.0, d)));
}
)";

// Maps 0..uScreen to -1..1: on a screen 800 wide, x = 200 gives -0.5. The flat values come from
// one vertex of each triangle, so all its vertices should carry the same ones.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
layout(location = 5) in vec4 aClip;
layout(location = 6) in float aSlot;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
flat out vec4 vFill;
flat out vec4 vClip;
flat out float vSlot;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    vClip = aClip;
    vSlot = aSlot;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vClip is min x, min y, max x, max y, measured from uOrigin. In vFill, x enables the radial fill,
// y is the share kept, z picks the start direction and w above 0.5 reverses the sweep. With (1,
// 0.25, 2, 1), the start is +y: local offset (0.3, 0.3) lies at 0.125 and stays, while (-0.3, 0.3)
// gives -45 degrees, wraps to 0.875 and is discarded. Slot 4 takes texel coordinates and uses red
// as alpha; slots outside 0 to 4 draw plain colour.
inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
flat in vec4 vFill;
flat in vec4 vClip;
flat in float vSlot;
uniform sampler2D uSprite0;
uniform sampler2D uSprite1;
uniform sampler2D uSprite2;
uniform sampler2D uSprite3;
uniform sampler2D uAtlas;
uniform vec2 uAtlasSize;
// Lower-left corner of the screen in the window (a letterboxed screen does not start at 0).
uniform vec2 uOrigin;
out vec4 fragColor;

const float TAU = 6.28318530718;

void main() {
    vec2 frag = gl_FragCoord.xy - uOrigin;
    if (frag.x < vClip.x || frag.y < vClip.y || frag.x > vClip.z || frag.y > vClip.w) discard;
    if (vFill.x > 0.5) {
        // Radial fill: the angle swept from the origin direction, as a share of a full turn.
        vec2 p = vLocal - vec2(0.5);
        int origin = int(vFill.z + 0.5);
        vec2 s = origin == 0 ? vec2(0.0, -1.0) : origin == 1 ? vec2(1.0, 0.0) : origin == 2 ? vec2(0.0, 1.0) : vec2(-1.0, 0.0);
        float c = vFill.w > 0.5 ? p.x * s.y - p.y * s.x : s.x * p.y - s.y * p.x;
        float a = atan(c, dot(p, s));
        if (a < 0.0) a += TAU;
        if (a / TAU > vFill.y) discard;
    }
    int slot = int(vSlot + 0.5);
    vec4 t = vec4(1.0);
    if (slot == 0) t = texture(uSprite0, vUv);
    else if (slot == 1) t = texture(uSprite1, vUv);
    else if (slot == 2) t = texture(uSprite2, vUv);
    else if (slot == 3) t = texture(uSprite3, vUv);
    else if (slot == 4) t = vec4(1.0, 1.0, 1.0, texture(uAtlas, vUv / uAtlasSize).r);
    fragColor = vColor * t;
}
)";

}  // namespace ironpaw::render_detail::shaders

namespace ironpaw::render_detail::shaders {

/// Every program the renderer builds, by name (the shader check of the test suite walks this).
struct ProgramSource {
    const char* name;
    // Its outputs must match the fragment stage's inputs by name and type, or linking fails.
    const char* vertex;
    const char* fragment;
};
// A new shader pair needs an entry here to be seen by code that walks the table.
inline constexpr ProgramSource kPrograms[] = {
    {"lit", kLitVertex, kLitFragment},    {"depth", kDepthVertex, kDepthFragment},
    {"line", kLineVertex, kLineFragment}, {"particle", kParticleVertex, kParticleFragment},
    {"ui", kUiVertex, kUiFragment},
};

}  // namespace ironpaw::render_detail::shaders
