// A program that only reads a model file with our readers and prints its triangle count.
// The scene tests run it to check that reading loads no GUI library; the benchmarks set it
// beside `assimp info FILE -r`, both started as fresh processes. It links the scene module
// alone, as a file-reading tool would.

#include "scene/SceneReader.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace sculptory::scene;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODEL\n", argv[0]);
        return 2;
    }
    const auto scene = SceneReader::read(QString::fromLocal8Bit(argv[1]));
    if (!scene) {
        std::fprintf(stderr, "%s\n", qPrintable(scene.error().explanation()));
        return 1;
    }
    long long triangles = 0;
    scene->rootNode().forEach([&triangles](const Node& node) {
        if (node.geometry)
            for (const GeometryElement& element : node.geometry->elements)
                if (element.primitiveType == GeometryElement::PrimitiveType::triangles)
                    triangles += element.primitiveCount;
    });
    std::printf("%lld triangles\n", triangles);
    return 0;
}
