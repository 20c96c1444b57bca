/*
 * Decodes PNG bytes with libpng's simplified API in two steps: the header gives the size, then the
 * pixels fill a buffer of that size.
 */
#include "context/app_context.hpp"

#include <png.h>

namespace quib {

[[nodiscard]] result<Icon> decode_png(std::string_view png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        std::string why = image.message;
        png_image_free(&image);
        return fail("cannot read the PNG image: " + why);
    }
    // Must precede PNG_IMAGE_SIZE, which depends on the format: 2 by 2 pixels in RGBA take 16
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    Icon icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        return fail("cannot decode the PNG image: " + why);
    }
    return icon;
}

} // namespace quib
