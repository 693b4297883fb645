// Run by the build: draws the program's SVG icon at the sizes an X11 window manager is given
// for a window icon, and writes them as a C++ header of pixel arrays, so that the program shows
// its icon without loading an SVG renderer at start-up.
//
// Usage: zarvik_render_icon SVG HEADER

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>

namespace {

constexpr int sizes[] = {16, 32, 64, 128};

QByteArray pixelArray(const QImage& image, int size) {
    QByteArray text = "inline constexpr quint32 pixels" + QByteArray::number(size) + "[] = {";
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        text += "\n   ";
        for (int x = 0; x < image.width(); ++x)
            text += " 0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + "u,";
    }
    return text + "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zarvik_render_icon SVG HEADER\n");
        return 2;
    }
    const QString svg = QFile::decodeName(argv[1]);
    QByteArray header = "// Made by zarvik_render_icon from zarvik.svg at build time.\n"
                        "#pragma once\n\n#include <QtGlobal>\n\nnamespace zarvik::icon {\n\n";
    QByteArray table = "struct Image {\n    int size;\n    const quint32* pixels;\n};\n\n"
                       "inline constexpr Image images[] = {";
    for (const int size : sizes) {
        QImageReader reader(svg, "svg");
        reader.setScaledSize(QSize(size, size));
        QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "zarvik_render_icon: cannot draw %s at %d pixels: %s\n", argv[1],
                         size, qPrintable(reader.errorString()));
            return 1;
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        header += pixelArray(image, size);
        table += "{" + QByteArray::number(size) + ", pixels" + QByteArray::number(size) + "}, ";
    }
    table.chop(2);
    header += table + "};\n\n}  // namespace zarvik::icon\n";
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size() || !out.commit()) {
        std::fprintf(stderr, "zarvik_render_icon: cannot write %s: %s\n", argv[2],
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
