#pragma once
#include <QString>

namespace vt::version {

// The program's version information, shown by the splash window and the
// about box.
inline QString ProductName() { return QStringLiteral("Veltrana"); }
constexpr int Major = 1;
constexpr int Minor = 1;
inline QString Description() { return QStringLiteral("Personalized email for the PC."); }
inline QString LegalCopyright() { return QStringLiteral("Copyright \u00A9 2026 The Veltrana developers"); }
// The trademarks entry; it names the product's web address.
inline QString WebAddress() { return QStringLiteral("https://veltrana.example.org"); }
inline QString LegalTrademarks() { return QStringLiteral("Veltrana is a trademark of its developers. ") + WebAddress(); }
inline QString VersionNumber() { return QString::number(Major) + u'.' + QString::number(Minor); }

} // namespace vt::version
