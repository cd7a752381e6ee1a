/*
 * Puts the app's icon on the session bus as a StatusNotifierItem and registers it with the tray
 * host's watcher. create() opens a connection, exports the object, claims a name, registers, and
 * then lets Qt's event loop watch the socket. From then on pump() dispatches incoming messages to
 * the callbacks in StatusItemCalls, which answer property reads from the item's state or pass
 * clicks to onActivate. The update dot is one flag: showUpdateDot() changes it and sends signals,
 * and the new icon, title and tooltip are produced when a host reads them.
 */
#include "QuillfenApp/StatusAndUpdates/StatusItem.hpp"

#include "platform/Desktop/Appearance.hpp"
#include "platform/Desktop/Log.hpp"

#include <QPainter>
#include <QSocketNotifier>
#include <QSvgRenderer>
#include <QTimer>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace quillfen::app {

namespace {

constexpr const char* title = "Quillfen";
constexpr const char* updateTitle = "Quillfen, update available";
constexpr const char* updateTip = "Quillfen: an update is available";
// The sizes a tray host picks from; it scales the nearest.
constexpr std::array iconSizes{16, 22, 32, 48};

platform::Log& log() {
    static platform::Log log{"Quillfen", "app"};
    return log;
}

// ARGB32 in network byte order, as the item's pixmaps are sent.
std::vector<std::uint8_t> networkPixels(const QImage& image) {
    // icon() paints with premultiplied alpha; this conversion restores the plain colour values
    // that are sent.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> bytes;
    // Four bytes a pixel: a 22 by 22 icon takes 1936 bytes.
    bytes.reserve(static_cast<size_t>(argb.width() * argb.height() * 4));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = line[x];
            // Written byte by byte as alpha, red, green, blue, so the result does not depend on
            // the machine's byte order. The opaque dot colour 0, 122, 255 goes out as 255, 0, 122,
            // 255.
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(qAlpha(p)), static_cast<std::uint8_t>(qRed(p)),
                                       static_cast<std::uint8_t>(qGreen(p)), static_cast<std::uint8_t>(qBlue(p))});
        }
    }
    return bytes;
}

// Appends an array with one width, height and bytes structure for each entry of iconSizes. A
// negative result skips the remaining steps of its round and is returned at the next round or,
// after the last size, at the end. Each structure must be closed before the next is opened.
int appendPixmaps(sd_bus_message* reply, bool dot) {
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const int size : iconSizes) {
        if (r < 0) {
            return r;
        }
        const auto pixels = networkPixels(StatusItem::icon(size, dot));
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0) {
            r = sd_bus_message_append(reply, "ii", size, size);
        }
        if (r >= 0) {
            r = sd_bus_message_append_array(reply, 'y', pixels.data(), pixels.size());
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
    }
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

} // namespace

// Everything that belongs to the connection. The slots keep the exported object, the watcher match
// and the pending call alive; releasing a slot also ends its callbacks, which hold a bare pointer
// to the item.
struct StatusItem::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* object = nullptr;
    sd_bus_slot* watcherMatch = nullptr;
    sd_bus_slot* pendingRegistration = nullptr;
    std::unique_ptr<QSocketNotifier> reader;
    bool missingSaid = false;

    // The notifier goes first, so it never watches a closed descriptor. The slots follow while the
    // connection still exists, and the flush sends what is still queued before the close.
    ~Bus() {
        reader.reset();
        sd_bus_slot_unref(pendingRegistration);
        sd_bus_slot_unref(watcherMatch);
        sd_bus_slot_unref(object);
        if (bus) {
            sd_bus_flush(bus);
            sd_bus_close_unref(bus);
        }
    }
};

// The bus's callbacks, with the item as their user data.
struct StatusItemCalls {
    static StatusItem& item(void* data) { return *static_cast<StatusItem*>(data); }

    // Serves Activate, SecondaryActivate and ContextMenu alike, since all three carry a screen
    // position as two integers. Arguments that cannot be read get an error reply and never reach
    // onActivate.
    static int activate(sd_bus_message* m, void* data, sd_bus_error*) {
        int x = 0;
        int y = 0;
        if (sd_bus_message_read(m, "ii", &x, &y) < 0) {
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "two integers expected");
        }
        auto& self = item(data);
        sd_bus_reply_method_return(m, "");
        // After the reply: what it opens may take a while to draw.
        if (self.onActivate) {
            self.onActivate(x, y);
        }
        return 1;
    }

    // Answered so that the caller does not wait for a reply; scrolling has no other effect.
    static int scroll(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

    // One getter for the table's string properties, told apart by name. Title depends on dot_, so
    // a change of the dot has to announce the title as well as the icon. A further property served
    // from here needs its own branch to get a value of its own.
    static int text(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* data,
                    sd_bus_error*) {
        const std::string_view name = property;
        const char* value = name == "Category" ? "ApplicationStatus"
                            : name == "Id"     ? "quillfen"
                            : name == "Title"  ? (item(data).dot_ ? updateTitle : title)
                            : name == "Status" ? "Active"
                                               : "";
        return sd_bus_message_append(reply, "s", value);
    }

    // Draws all the sizes anew on each read, so the answer follows dot_ with no cached image to
    // invalidate.
    static int pixmaps(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
        return appendPixmaps(reply, item(data).dot_);
    }

    static int noPixmaps(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        // An empty array still has to be opened and closed, or the reply would not match the
        // property's declared type.
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }

    static int toolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
        const bool dot = item(data).dot_;
        // The fields must follow the signature in order: icon name, pixmaps, title, text. The
        // inner array is opened and closed empty, and the last close belongs to the outer
        // structure.
        int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (r >= 0) {
            r = sd_bus_message_append(reply, "s", "");
        }
        if (r >= 0) {
            r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) {
            r = sd_bus_message_append(reply, "ss", dot ? updateTip : "", "");
        }
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }

    static int notMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 0);
    }

    static int windowId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
        return sd_bus_message_append(reply, "i", 0);
    }

    // Runs when the watcher answers the asynchronous registration. Releasing the slot also sets
    // the pointer to null, as the unref call returns null.
    static int registrationAnswered(sd_bus_message* m, void* data, sd_bus_error*) {
        auto& self = item(data);
        self.bus_->pendingRegistration = sd_bus_slot_unref(self.bus_->pendingRegistration);
        self.registered_ = !sd_bus_message_is_method_error(m, nullptr);
        if (!self.registered_) {
            // An error reply may carry no text; the ?: operator then supplies the fallback instead
            // of a null pointer.
            log().error("the tray host refused the status item: {}", sd_bus_message_get_error(m)->message ?: "");
        }
        return 0;
    }

    // The signal carries the name, its old owner and its new one. A new owner such as :1.42 means
    // a watcher has appeared or taken over, so the item registers again; an empty one means the
    // watcher has gone, and registered_ is cleared. A message that cannot be read is treated like
    // a lost watcher.
    static int watcherChanged(sd_bus_message* m, void* data, sd_bus_error*) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &after) >= 0 && after && *after) {
            item(data).registerWithWatcher(false);
        } else {
            item(data).registered_ = false;
        }
        return 0;
    }
};

namespace {

// What the bus object offers. sd-bus keeps a pointer to this table rather than a copy, so it must
// outlive the item. Only properties whose value stays the same are marked constant; changes to the
// icon, tooltip and title are told through the New signals, after which a host reads the property
// again.
const sd_bus_vtable itemTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", StatusItemCalls::text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", StatusItemCalls::text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("Status", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", StatusItemCalls::windowId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", StatusItemCalls::pixmaps, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", StatusItemCalls::noPixmaps, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", StatusItemCalls::noPixmaps, 0, 0),
    SD_BUS_PROPERTY("AttentionMovieName", "s", StatusItemCalls::text, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", StatusItemCalls::toolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", StatusItemCalls::notMenu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    // Both clicks toggle the panel; the item has no menu of its own.
    SD_BUS_METHOD("Activate", "ii", "", StatusItemCalls::activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", StatusItemCalls::activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", StatusItemCalls::activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", StatusItemCalls::scroll, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

} // namespace

StatusItem::StatusItem() : bus_(std::make_unique<Bus>()) {}

// Defined here because Bus is an incomplete type in the header, and the unique_ptr needs its full
// definition to delete it.
StatusItem::~StatusItem() = default;

// The callbacks get the item's bare address, which stays valid when the unique_ptr is moved to the
// caller. On an early return the item is destroyed, and Bus releases whatever was opened so far.
std::unique_ptr<StatusItem> StatusItem::create() {
    std::unique_ptr<StatusItem> item(new StatusItem());
    auto& b = *item->bus_;
    if (sd_bus_open_user(&b.bus) < 0) {
        log().error("no session bus: the app has no status item");
        return nullptr;
    }
    // The process id keeps the names of two running instances apart: process 4321 claims
    // org.kde.StatusNotifierItem-4321-1.
    item->service_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // The object is exported before the name is claimed, so whoever sees the name appear finds the
    // object behind it.
    if (sd_bus_add_object_vtable(b.bus, &b.object, objectPath, interface, itemTable, item.get()) < 0 ||
        sd_bus_request_name(b.bus, item->service_.c_str(), 0) < 0) {
        log().error("the status item could not be put on the bus");
        return nullptr;
    }
    // A tray host that starts later, or again, gets the item too.
    const std::string rule = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                         "member='NameOwnerChanged',arg0='") +
                             watcherName + "'";
    // Added before the first registration, so a watcher that starts in between is not missed. The
    // arg0 filter limits the signal to changes of the watcher's own name.
    sd_bus_add_match(b.bus, &b.watcherMatch, rule.c_str(), StatusItemCalls::watcherChanged, item.get());
    // Watches for incoming data only; outgoing messages rely on the flushes in pump() and
    // showUpdateDot().
    b.reader = std::make_unique<QSocketNotifier>(sd_bus_get_fd(b.bus), QSocketNotifier::Read);
    QObject::connect(b.reader.get(), &QSocketNotifier::activated, b.reader.get(), [raw = item.get()] { raw->pump(); });
    item->registerWithWatcher(true);
    // A host's call that came while registering waits in the bus's queue, where the socket
    // notifier does not see it. It is dispatched from the event loop, once the caller has
    // set onActivate: dispatched here, a click on the icon at start was answered and lost.
    QMetaObject::invokeMethod(b.reader.get(), [raw = item.get()] { raw->pump(); }, Qt::QueuedConnection);
    return item;
}

// Each sd_bus_process() call does a limited piece of work and returns a positive number while
// there may be more. The loop has to run until it stops, because messages already read from the
// socket do not wake the notifier again. The flush then sends the replies and calls the callbacks
// queued.
void StatusItem::pump() {
    while (sd_bus_process(bus_->bus, nullptr) > 0) {
    }
    sd_bus_flush(bus_->bus);
}

// Registers in one of two ways: a blocking call at start, whose result is known on return, or an
// asynchronous one, whose result arrives in registrationAnswered(). Until that answer comes,
// registered_ keeps its former value.
void StatusItem::registerWithWatcher(bool logMissing) {
    auto& b = *bus_;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (logMissing) {
        // At start, to say at once whether a tray host is there.
        const int r = sd_bus_call_method(b.bus, watcherName, "/StatusNotifierWatcher", watcherName,
                                         "RegisterStatusNotifierItem", &error, &reply, "s", service_.c_str());
        registered_ = r >= 0;
        if (!registered_ && !b.missingSaid) {
            b.missingSaid = true;
            log().notice("no tray host on the session bus ({}): the status panel opens from a second start of Quillfen",
                         watcherName);
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        return;
    }
    // From inside the bus's own callback: never wait there.
    b.pendingRegistration = sd_bus_slot_unref(b.pendingRegistration);
    sd_bus_call_method_async(b.bus, &b.pendingRegistration, watcherName, "/StatusNotifierWatcher", watcherName,
                             "RegisterStatusNotifierItem", StatusItemCalls::registrationAnswered, this, "s",
                             service_.c_str());
}

void StatusItem::announce(const char* member) {
    sd_bus_emit_signal(bus_->bus, objectPath, interface, member, "");
}

void StatusItem::showUpdateDot(bool available) {
    if (dot_ == available) {
        return;
    }
    // Changed before the signals go out, because hosts respond by reading the properties, whose
    // getters use this flag. An unchanged value returned above, which spares hosts a needless
    // redraw.
    dot_ = available;
    announce("NewIcon");
    announce("NewToolTip");
    announce("NewTitle");
    // The change comes from the app, not from a bus message, so no pump() is due that would send
    // the signals.
    sd_bus_flush(bus_->bus);
}

// Draws on a transparent square: the symbol, or plain bars if the symbol cannot be loaded, then
// the dot on top.
QImage StatusItem::icon(int size, bool dot) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tray's panel follows the desktop's light or dark look, asked once: hosts read
    // the pixmaps often.
    static const QColor ink = platform::desktopPrefersDark() ? QColor(240, 240, 240) : QColor(40, 40, 40);
    QSvgRenderer symbol(QStringLiteral(":/quillfen/kit/symbols/text.append.svg"));
    if (symbol.isValid()) {
        // The symbol is tinted on an image of its own. SourceIn keeps the symbol's alpha and
        // replaces its colour, so transparent pixels stay transparent and half-covered edges
        // become half-covered ink.
        QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        symbol.render(&maskPainter, QRectF(0, 0, size, size));
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.fillRect(mask.rect(), ink);
        maskPainter.end();
        painter.drawImage(0, 0, mask);
    } else {
        // Three text-like bars, the last one shorter, placed by fractions of the size. At 22
        // pixels they start 3.3 from the left, with tops at 4.4, 9.9 and 15.4.
        painter.fillRect(QRectF(size * 0.15, size * 0.2, size * 0.7, size * 0.12), ink);
        painter.fillRect(QRectF(size * 0.15, size * 0.45, size * 0.7, size * 0.12), ink);
        painter.fillRect(QRectF(size * 0.15, size * 0.7, size * 0.45, size * 0.12), ink);
    }
    if (dot) {
        // 6 points on a 22-point item, 3 in from the top and the trailing edge.
        const qreal scale = size / 22.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 122, 255));
        // The 9 is the dot's width of 6 plus its margin of 3. At size 22 the scale is 1 and the
        // dot spans 13 to 19; at 32 it is about 8.7 wide with a margin of about 4.4. With no pen,
        // no outline widens it.
        painter.drawEllipse(QRectF(size - 9 * scale, 3 * scale, 6 * scale, 6 * scale));
    }
    return image;
}

} // namespace quillfen::app
