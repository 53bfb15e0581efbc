#pragma once
// vCard files (.vcf) as address books export them: versions 2.1, 3.0 and
// 4.0, folded lines, quoted-printable values and CHARSET parameters (2.1),
// escaped texts (3.0, 4.0), group prefixes ("item1.EMAIL").
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace vt {

struct VCardEmail {
    QString address;
    QString type;  // the kinds it is marked with ("HOME", "WORK"), comma-separated
    int pref = 100; // lower is preferred (4.0 PREF=1; 2.1/3.0 PREF or TYPE=pref give 1)
};

struct VCardContact {
    QString fullName;   // FN, else made from N, else ORG
    QString firstName;  // N: given name
    QString lastName;   // N: family name
    QString organization;
    QString phone;      // the preferred TEL, else the first
    QString address;    // the preferred ADR, else the first, its parts joined by ", "
    QString note;
    std::vector<VCardEmail> emails; // preferred first, otherwise in file order
};

// The cards of a file's bytes. Text that is not a card is skipped; a card
// without END:VCARD ends at the end of the file.
std::vector<VCardContact> ParseVCards(const QByteArray& bytes);

} // namespace vt
