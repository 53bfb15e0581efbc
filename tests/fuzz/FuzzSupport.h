#pragma once
// Shared by every fuzz target: each target defines LLVMFuzzerTestOneInput and
// is linked either with libFuzzer or with ReplayMain.cpp.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace vt::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of this process for files a target needs on disk; emptied on each
// call, so that one input never sees what another left.
QString scratch();
// Writes content to name in the scratch folder and returns its path.
QString writeScratch(const QString& name, const QByteArray& content);
// Opens path (a file or a folder) with the engine's driver for connect and
// reads every field of every row of every table, as browsing would.
void readAllTables(const QString& path, const QString& connect);
// Questions the code asks (ShowError and the like) are answered and forgotten.
void forgetQuestions();

} // namespace vt::fuzz
