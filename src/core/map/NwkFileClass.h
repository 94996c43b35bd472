#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class RadioNetworkLayout;

// The map layout file of one unit (".nwk"): background image, font size, line thickness, the
// drawing size it was written at, the gateway's place and the place of every node, one record per
// line, every field followed by ";". Lines end in CR LF like the files of the older tool; a reader
// takes CR, LF or both.
//
// Positions travel both as pixels and as percentages of the drawing area; the percentages win, so
// a layout follows the window to another size or screen. Only when the file was written at the very
// size it is read at, and a pixel agrees with its percentage, is the exact pixel kept: saving what
// was just read gives the same bytes.
class NwkFileClass {
public:
    // Files above this size (and anything but a regular file) are neither read as a layout nor
    // loaded as a background image: a pipe, a device or a huge file would stall the window.
    static constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;

    struct ReadResult {
        int LinesUsed = 0;    // lines acted on
        int LinesSkipped = 0; // lines that failed (logged "ParseNetworkDataLine() Error ...")
        int FormX = 0;        // the drawing width the file was written at; 0 when it does not say
        int FormY = 0;        // the window height the file was written at; 0 when it does not say
    };

    // MAC + "_NetworkInfo.nwk": the file the map reads when it opens for that unit.
    static QString DefaultFileName(const QString& mac);

    // Applies the lines of a layout file held in memory to the layout and its node table. Values are
    // clamped into range (font size 6-72, thickness 1-20, positions inside the drawing area); a
    // line with a field that is not a number is logged and skipped as a whole.
    static ReadResult Parse(const QByteArray& bytes, RadioNetworkLayout& layout);
    // Reads the file into the layout; false (logged "Error loading network file") when it is not a
    // regular file of at most MAX_FILE_BYTES or cannot be read.
    static bool ReadFile(const QString& path, RadioNetworkLayout& layout, ReadResult* result = nullptr);

    // The file's bytes for the layout: every node of the table, in table order.
    static QByteArray Build(const RadioNetworkLayout& layout);
    // Writes through a temporary file renamed into place; false with the reason.
    static bool WriteFile(const QString& path, const QByteArray& bytes, QString& reason);

    // The unit's layout as it travels in a settings file: the complete lines of its file in the
    // folder (empty when it has none), and those lines written back as the unit's file.
    static QStringList LayoutLines(const QString& folder, const QString& mac);
    static bool WriteLayoutLines(const QString& folder, const QString& mac, const QStringList& lines,
                                 QString& reason);
    // The folder the map reads and writes its files in: the program's work folder.
    static QString WorkFolder();

    // Text of a file: UTF-8 when the bytes are valid UTF-8, else one character per byte (the 8-bit
    // files of the older tool).
    static QString DecodeText(const QByteArray& bytes);
    // A regular file of at most MAX_FILE_BYTES.
    static bool IsReadableRegularFile(const QString& path);
};
