/*
 * Builds the program's icon from pixel arrays compiled into it, one pixmap per image.
 */
#include "app/program_icon.h"

#include "program_icon_pixels.h"

#include <QImage>
#include <QPixmap>

namespace zarvik::Module1 {

QIcon programIcon() {
    QIcon icon;
    for (const icon::Image& image : icon::images) {
        // QImage only wraps the array here, with rows packed at four bytes a pixel.
        const QImage pixels(reinterpret_cast<const uchar*>(image.pixels), image.size, image.size,
                            image.size * qsizetype(sizeof(quint32)),
                            QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

}  // namespace zarvik::Module1
