#!/usr/bin/python3
"""A desktop portal offering only GlobalShortcuts, on the session bus, for the host's tests.

Answers CreateSession and BindShortcuts as the real portal does (a Request object whose
Response signal carries the result), records what was bound, and emits Activated for the bound
shortcut each time its own method Press() is called: `gdbus call ... --method
org.freedesktop.portal.GlobalShortcuts.Test.Press`. Bound() answers the bound shortcuts as JSON.
"""
import json

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
IFACE = 'org.freedesktop.portal.GlobalShortcuts'
TEST_IFACE = 'org.freedesktop.portal.GlobalShortcuts.Test'


class Request(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None
        self.bound = []

    def _request(self, sender, token, results):
        path = f'{PATH}/request/{sender[1:].replace(".", "_")}/{token}'
        request = Request(self.bus, path)
        # The answer comes after the call returns, as from a real portal.
        GLib.timeout_add(50, lambda: request.Response(dbus.UInt32(0), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        self.session = f'{PATH}/session/{sender[1:].replace(".", "_")}/{options["session_handle_token"]}'
        return self._request(sender, options['handle_token'],
                             {'session_handle': dbus.String(self.session)})

    @dbus.service.method(IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o',
                         sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        self.bound = [{'id': str(i), **{str(k): str(v) for k, v in d.items()}} for i, d in shortcuts]
        return self._request(sender, options['handle_token'],
                             {'shortcuts': dbus.Array(shortcuts, signature='(sa{sv})')})

    @dbus.service.signal(IFACE, signature='osta{sv}')
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method(TEST_IFACE, in_signature='', out_signature='')
    def Press(self):
        for shortcut in self.bound:
            self.Activated(dbus.ObjectPath(self.session), shortcut['id'], dbus.UInt64(0),
                           dbus.Dictionary({}, signature='sv'))

    @dbus.service.method(TEST_IFACE, in_signature='', out_signature='s')
    def Bound(self):
        return json.dumps(self.bound)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session_bus = dbus.SessionBus()
portal = Portal(session_bus)
name = dbus.service.BusName(BUS_NAME, session_bus)
GLib.MainLoop().run()
