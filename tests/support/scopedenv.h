#pragma once
// An environment variable set (or removed) for the length of a scope, and
// restored afterwards: the way a test changes PATH, a service file or a
// platform name for the code it calls.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

class ScopedEnv {
public:
    // value: the variable's value in the scope; nullopt removes it there.
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};
