#pragma once

#include <QDialog>

class CloudInterfaceClass;
class QLabel;

// "About Unitscope": version, release date, build time and screen size, the maker's web site and
// "Check for updates".
class TFormUnitscopeAbout : public QDialog {
    Q_OBJECT
public:
    static inline const QString RELEASE_DATE = QStringLiteral("2017-03-08");
    static inline const QString WEB_SITE = QStringLiteral("https://www.example.com/");

    explicit TFormUnitscopeAbout(CloudInterfaceClass& cloud, QWidget* parent = nullptr);

    // "Compiled: hh:mm:ss Mmm dd yyyy" of this build.
    static QString CompiledText();
    // Refills the texts (the screen may have changed since the last time).
    void Fill();

    QLabel* ProductLabel = nullptr;
    QLabel* ReleaseLabel = nullptr;
    QLabel* BuildLabel = nullptr;
    QLabel* ScreenLabel = nullptr;
    QLabel* LinkLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLinkHover(bool hover);
    CloudInterfaceClass& Cloud;
};
