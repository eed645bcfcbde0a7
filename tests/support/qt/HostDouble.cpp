/*
 * Serves one object on a D-Bus connection and keeps, in the order they arrive, the titles and
 * messages that callers send it.
 */
#include "HostDouble.h"

#include <stdexcept>

namespace driftsort::test {

HostDouble::HostDouble(QDBusConnection bus, QString title) : bus_(bus), title_(std::move(title))
{
    clock_.start();
    if (!bus_.registerObject("/TCoreForm", this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus_.registerService("window.TCoreForm"))
        throw std::runtime_error("the host double cannot serve window.TCoreForm");
}

HostDouble::~HostDouble()
{
    bus_.unregisterService("window.TCoreForm");
    bus_.unregisterObject("/TCoreForm");
}

void HostDouble::SetText(const QString& text)
{
    if (refuseTitles_) {
        // The caller gets this error as its reply, and neither title_ nor titles_ changes.
        sendErrorReply("win.Error.Refused", "the title is locked");
        return;
    }
    title_ = text;
    titles_.push_back(text);
}

qlonglong HostDouble::SendMessage(uint msg, qulonglong wparam, qlonglong lparam)
{
    // The title is copied in, so a later SetText leaves earlier records as they were.
    messages_.push_back({msg, wparam, lparam, title_, clock_.elapsed()});
    return 0;
}

}  // namespace driftsort::test
