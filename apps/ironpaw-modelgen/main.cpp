// ironpaw-modelgen OUTPUT_DIR: writes every model of the game (see catalogue.h) under OUTPUT_DIR,
// a ModelAsset record beside each (naming it as models/..., so OUTPUT_DIR is the asset root's
// models folder) and the part list of the bodies as OUTPUT_DIR/PARTS.md.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ironpaw-modelgen OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<modelgen::Output> outputs;
    std::string parts =
        "# Body parts\n\n"
        "Written by `ironpaw-modelgen`; do not edit. Each part file holds one mesh whose origin is the\n"
        "pivot: put it on the bone object of the same name with no offset. Axes are the engine's: y up,\n"
        "+z forward, +x to the body's right, so `_L` bones sit at -x. No bone is rotated at rest, so a\n"
        "bone's offset is in its parent's axes and in world axes alike. Mirrored bones share one part\n"
        "file (the parts are symmetric). `<body>.glb` is the assembled body: one node per bone, named as\n"
        "below, each carrying its part.\n\n"
        "A part holds one primitive per colour (its materials' base colours): put it on a bone with an\n"
        "`ironpaw.ModelInstance` naming its record (`models/bodies/robot/chest.asset`) to show every\n"
        "primitive in its own colour. A `ModelMeshRenderer` draws one primitive (`part`, default 0) in\n"
        "the colour it is given.\n\n";
    modelgen::AddBodies(outputs, parts);
    modelgen::AddProps(outputs);
    modelgen::AddTown(outputs);
    modelgen::AddScenery(outputs);
    for (const modelgen::Output& o : outputs) {
        const std::filesystem::path path = root / o.path;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::string error;
        if (!modelgen::WriteGlb(o.model, path.string(), error)) {
            std::fprintf(stderr, "ironpaw-modelgen: %s\n", error.c_str());
            return 1;
        }
        // A record beside each file, so that scenes and templates can name the model.
        std::filesystem::path record = path;
        record.replace_extension(".asset");
        std::ofstream asset(record, std::ios::trunc);
        asset << "# Written by ironpaw-modelgen.\ntype: ironpaw.ModelAsset\nfile: models/" << o.path << "\n";
        if (!asset) {
            std::fprintf(stderr, "ironpaw-modelgen: cannot write %s\n", record.c_str());
            return 1;
        }
        std::printf("%-36s %6zu triangles\n", o.path.c_str(), o.model.TriangleCount());
    }
    std::ofstream doc(root / "PARTS.md", std::ios::trunc);
    doc << parts;
    if (!doc) {
        std::fprintf(stderr, "ironpaw-modelgen: cannot write %s\n", (root / "PARTS.md").c_str());
        return 1;
    }
    return 0;
}
