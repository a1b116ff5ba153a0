#pragma once

namespace sculptory::ui {

// The mood of the generation, which tints the backdrop behind the editor's stages.
enum class AmbientMood { idle, generating, success, failure };

} // namespace sculptory::ui
