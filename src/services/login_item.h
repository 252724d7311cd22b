#pragma once

namespace tessaron {

// Starting the application at login. Held as std::shared_ptr<LoginItem>.
class LoginItem {
  public:
    virtual ~LoginItem() = default;

    // Whether the application is registered to start at login, read afresh every time.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the application. Throws a std::exception subclass
    // (std::system_error, std::filesystem::filesystem_error, std::runtime_error) when that fails;
    // callers drop the error and re-read isEnabled.
    virtual void setEnabled(bool on) = 0;
};

// Touches nothing: remembers the switch in memory and never fails.
class NullLogin : public LoginItem {
  public:
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }

  private:
    bool enabled_ = false;
};

} // namespace tessaron
