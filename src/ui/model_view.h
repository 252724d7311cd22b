#pragma once

#include <QWidget>

#include <optional>

namespace tessaron {

class AppModel;

// A view that shows the app model. On every change of the model it re-derives what it shows (its
// "look") from the model's current state and rebuilds its body only when the look differs, so a
// refresh that brings nothing new leaves the widgets, their focus and their hover alone.
class ModelView : public QWidget {
    Q_OBJECT
  public:
    AppModel &model() const { return model_; }

  protected:
    ModelView(AppModel &model, QWidget *parent);

    // Re-derives the look and rebuilds the body when it changed.
    virtual void sync() = 0;
    // Subclass constructors call this last: the first sync now, and one after every change of the model.
    void observe();

    // Returns true (and keeps `now` as the shown look) when `now` differs from `shown`, or when the
    // palette changed since the last rebuild.
    template <typename Look> bool differs(std::optional<Look> &shown, Look now) {
        if (!stale_ && shown == now)
            return false;
        stale_ = false;
        shown = std::move(now);
        return true;
    }

    // Puts `body` first in the view in place of the current one. The old body is hidden at once and
    // deleted later (a button of it may still be inside its click handler), and the views inside it
    // stop following the model.
    void setBody(QWidget *body);
    QWidget *body() const { return body_; }

    void changeEvent(QEvent *event) override;

  private:
    void detach();

    AppModel &model_;
    QWidget *body_ = nullptr;
    bool stale_ = false;
};

} // namespace tessaron
