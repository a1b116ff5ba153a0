// One model file of the format SCULPTORY_FUZZ_EXTENSION names, read as the application reads
// any file it opens (the reader chosen by the extension, then the scene's limits).

#include "FuzzFiles.h"

#include "scene/SceneReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = sculptory::fuzz::inputFile(data, size, QStringLiteral("model." SCULPTORY_FUZZ_EXTENSION));
    const auto scene = sculptory::scene::SceneReader::read(path);
    if (!scene)
        (void)sculptory::scene::SceneReader::reasonOf(scene.error());
    return 0;
}
