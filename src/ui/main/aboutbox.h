#pragma once
// The about box: the installation's name and the program version.
#include "app/programversion.h"

#include <QDialog>

class Taprog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *kVersion = program::kVersion;
    // The package's version (the build's), e.g. "1.0.0".
    static const char *const kPackageVersion;
    static inline const QString kMakerSite = QStringLiteral("https://example.org/voren8");
    static inline const QString kMakerSiteLabel = QStringLiteral("Наш сайт");

    explicit Taprog(QWidget *parent = nullptr);
};
