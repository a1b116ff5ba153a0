/*
 * Decodes the primary image of a HEIF file with libheif and copies it into a QImage, behind two
 * exported C functions. read() goes from context to image handle to decoded pixels, and each
 * failure on the way ends in a null image. Every libheif object is held by a unique_ptr, so the
 * early returns release what was acquired before them.
 */
#include "core/detail/HeifReader.h"

#include <QColorSpace>
#include <QImage>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace sculptory::core::detail {

namespace {

// Each kind of libheif object has its own release function, hence one deleter per kind.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only these two types carry ICC data that Qt can parse; others give an invalid colour space,
    // which read() leaves unset.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    // libheif writes the profile into the caller's buffer, so its size has to be asked first.
    QByteArray icc(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(icc);
}

QImage read(const char* path)
{
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context
        || heif_context_read_from_file(context.get(), path, nullptr).code
               != heif_error_Ok)
        return {};

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    options->ignore_transformations = 1;
    // The row size below counts one byte per channel, so deeper images are brought down to 8 bits.
    options->convert_hdr_to_8bit = 1;

    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
            .code
        != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageDeleter> decoded(rawImage);

    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return {};

    // The format must match the chroma requested above, RGBA with alpha and RGB without. The image
    // is null if its memory cannot be allocated.
    QImage image(width, height, hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = static_cast<qsizetype>(width) * (hasAlpha ? 4 : 3);
    // Rows are copied singly because the two strides can differ: five RGB pixels take 15 bytes,
    // while QImage pads the row to 16.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + static_cast<qsizetype>(y) * stride, rowBytes);
    // Setting the colour space only labels the pixels; their values stay as decoded.
    if (const QColorSpace space = colorSpaceOf(handle.get()); space.isValid())
        image.setColorSpace(space);
    return image;
}

} // namespace

} // namespace sculptory::core::detail

// C linkage keeps the symbol name unmangled, so it must stay equal to the string in kIsHeifSymbol.
// A file type that libheif knows but cannot decode, or is unsure of, gives false.
extern "C" Q_DECL_EXPORT bool sculptoryIsHeif(const char* head, int size)
{
    return size >= 12
        && heif_check_filetype(reinterpret_cast<const uint8_t*>(head), size) == heif_filetype_yes_supported;
}

// The caller's image is replaced even on failure, then by a null one.
extern "C" Q_DECL_EXPORT void sculptoryReadHeif(const char* path, QImage* image)
{
    *image = sculptory::core::detail::read(path);
}
