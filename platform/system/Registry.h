#pragma once
#include <QString>
#include <optional>

namespace sys {

// Stands in for the registry: values addressed by a key path (the section) and a value name.
class Registry {
public:
    virtual ~Registry() = default;
    virtual std::optional<QString> read(const QString& key, const QString& name) const = 0;
    virtual bool write(const QString& key, const QString& name, const QString& value) = 0;
};

// One INI file per program under $XDG_CONFIG_HOME (default ~/.config): the key path is the
// section, values are stored exactly as given (UTF-8; line breaks and backslashes escaped).
class IniRegistry : public Registry {
public:
    explicit IniRegistry(const QString& program);
    // Explicit file, for tools and tests.
    static IniRegistry atFile(const QString& file);

    std::optional<QString> read(const QString& key, const QString& name) const override;
    bool write(const QString& key, const QString& name, const QString& value) override;
    const QString& file() const { return file_; }

private:
    IniRegistry() = default;
    QString file_;
};

} // namespace sys
