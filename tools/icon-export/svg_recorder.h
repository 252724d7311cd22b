#pragma once

#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

namespace tessaron {

class SvgRecordingEngine;

// A paint device that records filled paths (solid colours and linear gradients) as an SVG document, so
// the icons the app paints with QPainter can be written as scalable files from the very same drawing
// code. Strokes, text and images are not recorded (the icons are filled outlines only).
class SvgRecorder : public QPaintDevice {
  public:
    explicit SvgRecorder(QSize size);
    ~SvgRecorder() override;

    QPaintEngine *paintEngine() const override;
    // The whole document; numbers are written with a fixed precision, so equal drawings give equal bytes.
    QString document() const;

  protected:
    int metric(PaintDeviceMetric metric) const override;

  private:
    QSize size_;
    std::unique_ptr<SvgRecordingEngine> engine_;
};

} // namespace tessaron
