#pragma once

#include <QWidget>

#include <optional>

namespace tessaron {

// The building blocks of the guide pictures: small drawn imitations of lists, menus and panels.

// One filled shape: a dot of the given size, or a line of the given height across the available width.
class MockShape : public QWidget {
  public:
    enum Kind { dot, line };
    MockShape(Kind kind, QSize size, QColor color, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    Kind kind_;
    QColor color_;
};

// A grey placeholder line standing for text that does not matter: `width` × 5, corner radius 2.
class Bar : public QWidget {
    Q_OBJECT
  public:
    explicit Bar(int width, QWidget *parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int width_;
};

// A drawn switch: an 18 × 10 capsule with a white knob at its right end when on, its left end when off.
class MockSwitch : public QWidget {
    Q_OBJECT
  public:
    explicit MockSwitch(bool on, QWidget *parent = nullptr);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {18, 10}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool on_;
};

// One line of picture text in a small system font, on one line; when it does not fit, it shrinks to at
// most `minScale` of its size and then ends in an ellipsis.
class MockText : public QWidget {
    Q_OBJECT
  public:
    MockText(const QString &text, qreal pixelSize, bool semibold, qreal minScale = 1.0,
             QWidget *parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QFont fontAt(qreal scale) const;

    QString text_;
    qreal pixelSize_;
    bool semibold_;
    qreal minScale_;
};

// One row of an imitated list or menu: its label (or a 34-point bar), flexible space, and a switch
// only when `toggle` is given. A highlighted row lies on an accent-tinted rounded rectangle.
class MockRow : public QWidget {
    Q_OBJECT
  public:
    MockRow(std::optional<QString> label, bool highlight = false, std::optional<bool> toggle = std::nullopt,
            QWidget *parent = nullptr);

    const std::optional<QString> &label() const { return label_; }
    bool highlight() const { return highlight_; }
    const std::optional<bool> &toggle() const { return toggle_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    std::optional<QString> label_;
    bool highlight_;
    std::optional<bool> toggle_;
};

// The card that frames a step's picture: the content inset by 8, as wide as there is room for and
// exactly 78 high, on a rounded rectangle in the control background colour with a faint outline.
class MockCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int cardHeight = 78;

    explicit MockCard(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return content_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QWidget *content_;
};

// An imitation of the plugin's panel inside Figma: "Connected", a divider, "AI can edit this file"
// with a switch that is on. Its texts are the plugin's own and stay in English.
class PluginPanelMock : public QWidget {
    Q_OBJECT
  public:
    explicit PluginPanelMock(QWidget *parent = nullptr);
};

} // namespace tessaron
