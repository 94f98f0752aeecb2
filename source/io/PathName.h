#pragma once

#include <string>

namespace io {

// A normalised file path split into drive, directory, base name and extension.
// Every text lives in one fixed buffer inside the object: no heap allocation,
// and a hard limit on the length (io::IOException on overflow).
class PathName
{
public:
    static constexpr int BUFFER_SIZE = 1024;

    PathName();
    explicit PathName(const std::string& path);
    explicit PathName(const char* path);
    // Joins relative to base with one '/'.
    PathName(const std::string& base, const std::string& relative);
    PathName(const char* base, const char* relative);
    PathName(const PathName& base, const PathName& relative);
    PathName(const PathName& other);
    PathName& operator=(const PathName& other);

    const char* toString() const { return m_part[FULL]; }
    const char* drive() const { return m_part[DRIVE]; }
    const char* directory() const { return m_part[DIRECTORY]; }
    const char* basename() const { return m_part[BASENAME]; }
    const char* extension() const { return m_part[EXTENSION]; }
    std::string filename() const;
    // The path without its last segment (one trailing '/' ignored); empty when
    // no '/' is left.
    PathName parent() const;

    // The next size bytes of the buffer, zeroed.
    char* allocate(int size);

    // True for a name that stays below the folder it is joined to: not absolute,
    // no drive and no "..". Names from outside are checked with this, since the
    // normalisation lets ".." climb out.
    static bool isContained(const std::string& name);

private:
    enum
    {
        FULL,
        DRIVE,
        DIRECTORY,
        BASENAME,
        EXTENSION,
        PARTS
    };

    void parse(const char* base, const char* relative);
    char* allocate(int size, const char* initial);
    const char* store(const char* text, int len);
    void copyFrom(const PathName& other);

    const char* m_part[PARTS];
    int m_used;
    char m_buf[BUFFER_SIZE];
};

} // namespace io
