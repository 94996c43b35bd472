#pragma once

#include <QColor>
#include <QWidget>

// A level bar of separate segments (0-100), drawn in one colour, as the radio test shows the
// signal: easy to read from a few steps away while walking with the device.
class SignalSegmentBar : public QWidget {
    Q_OBJECT
public:
    explicit SignalSegmentBar(int segments, QWidget* parent = nullptr);

    void SetPosition(int position);
    int Position() const { return Value; }
    void SetColour(const QColor& colour);
    QColor Colour() const { return Fill; }
    QSize sizeHint() const override { return {400, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Segments;
    int Value = 0;
    QColor Fill{128, 128, 128};
};
