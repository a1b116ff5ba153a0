#pragma once

// The glTF parser as this module compiles it: images are never decoded or written by it
// (the reader keeps their encoded bytes), so its image codecs are left out. Include this
// header, never <tiny_gltf.h> directly, so every translation unit sees the same settings.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#include <tiny_gltf.h>
