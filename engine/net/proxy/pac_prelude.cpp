/*
 * Supplies the JavaScript text that defines the helper functions a proxy script calls, such as
 * isInNet, shExpMatch and dateRange. Look-ups and the computer's own address come from two
 * functions the embedding side provides, __kzoResolve and __kzoMyIp, whose second argument is true
 * for the IPv6-aware variants. The time comes from __kzoClock when that is a number, else from the
 * script engine's own clock. These names are resolved when a helper is called, so they must exist
 * by then, not yet when the text is loaded. The helpers keep no state between calls; they share
 * only the tables of day and month names.
 */
#include "engine/net/proxy/pac_prelude.hpp"

namespace kzo::net {
namespace {

// Ranges include both ends and wrap when the first is larger: weekdayRange('FRI', 'MON') becomes 5
// to 1, so Saturday, 6, matches and Wednesday, 3, does not. dateRange builds keys from only the
// units named: (1, 'JUN', 15, 'AUG') gives 601 to 815, and 10 July, 710, lies inside. Numbers
// above 31 are read as years. With four arguments timeRange adds 59 seconds, so the closing minute
// counts whole. shExpMatch returns to the latest star on a mismatch and lets it take one more
// character. In isInNet, ">>> 0" makes both masked values unsigned before they are compared.
constexpr std::string_view kPrelude = R"JS(
var __kzoDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var __kzoMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function __kzoNow() { return typeof __kzoClock === 'number' ? new Date(__kzoClock) : new Date(); }
function __kzoAddr(ip) {
  if (typeof ip !== 'string') return null;
  var parts = ip.split('.');
  if (parts.length !== 4) return null;
  var n = 0;
  for (var i = 0; i < 4; i++) {
    if (!/^[0-9]+$/.test(parts[i])) return null;
    var v = parseInt(parts[i], 10);
    if (v > 255) return null;
    n = n * 256 + v;
  }
  return n;
}
function __kzoGmt(args) {
  return args.length > 0 && String(args[args.length - 1]).toUpperCase() === 'GMT';
}
function __kzoIn(v, lo, hi) { return lo <= hi ? (lo <= v && v <= hi) : (v >= lo || v <= hi); }
function __kzoArgs(list) {
  var args = Array.prototype.slice.call(list);
  var gmt = __kzoGmt(args);
  if (gmt) args.pop();
  return { args: args, gmt: gmt };
}
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  host = String(host).toLowerCase();
  domain = String(domain).toLowerCase();
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  host = String(host).toLowerCase();
  hostdom = String(hostdom).toLowerCase();
  if (host === hostdom) return true;
  return host.indexOf('.') < 0 && hostdom.substring(0, host.length + 1) === host + '.';
}
function dnsResolve(host) {
  var r = String(__kzoResolve(String(host), false));
  return r === '' ? null : r;
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function myIpAddress() { return String(__kzoMyIp(false)); }
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function convert_addr(ipchars) { var n = __kzoAddr(ipchars); return n === null ? 0 : n; }
function isInNet(host, pattern, mask) {
  var h = __kzoAddr(host) !== null ? host : dnsResolve(host);
  if (h === null) return false;
  var a = __kzoAddr(h), p = __kzoAddr(pattern), m = __kzoAddr(mask);
  if (a === null || p === null || m === null) return false;
  return ((a & m) >>> 0) === ((p & m) >>> 0);
}
function shExpMatch(str, exp) {
  str = String(str);
  exp = String(exp);
  var s = 0, p = 0, star = -1, mark = 0;
  while (s < str.length) {
    var c = p < exp.length ? exp.charAt(p) : '';
    if (c !== '' && c !== '*' && (c === '?' || c === str.charAt(s))) { s++; p++; }
    else if (c === '*') { star = p++; mark = s; }
    else if (star >= 0) { p = star + 1; s = ++mark; }
    else return false;
  }
  while (p < exp.length && exp.charAt(p) === '*') p++;
  return p === exp.length;
}
function weekdayRange() {
  var a = __kzoArgs(arguments), args = a.args;
  if (args.length < 1 || args.length > 2) return false;
  var d1 = __kzoDays.indexOf(String(args[0]).toUpperCase());
  var d2 = args.length === 2 ? __kzoDays.indexOf(String(args[1]).toUpperCase()) : d1;
  if (d1 < 0 || d2 < 0) return false;
  var now = __kzoNow();
  return __kzoIn(a.gmt ? now.getUTCDay() : now.getDay(), d1, d2);
}
function timeRange() {
  var a = __kzoArgs(arguments), args = a.args, n = [];
  for (var i = 0; i < args.length; i++) n.push(Number(args[i]));
  var now = __kzoNow();
  var h = a.gmt ? now.getUTCHours() : now.getHours();
  var t = h * 3600 + (a.gmt ? now.getUTCMinutes() : now.getMinutes()) * 60 +
      (a.gmt ? now.getUTCSeconds() : now.getSeconds());
  switch (n.length) {
    case 1: return h === n[0];
    case 2: return __kzoIn(h, n[0], n[1]);
    case 4: return __kzoIn(t, n[0] * 3600 + n[1] * 60, n[2] * 3600 + n[3] * 60 + 59);
    case 6: return __kzoIn(t, n[0] * 3600 + n[1] * 60 + n[2], n[3] * 3600 + n[4] * 60 + n[5]);
  }
  return false;
}
function dateRange() {
  var a = __kzoArgs(arguments), args = a.args;
  if (args.length === 0) return false;
  var now = __kzoNow();
  var today = {
    y: a.gmt ? now.getUTCFullYear() : now.getFullYear(),
    m: (a.gmt ? now.getUTCMonth() : now.getMonth()) + 1,
    d: a.gmt ? now.getUTCDate() : now.getDate()
  };
  var parts = [];
  for (var i = 0; i < args.length; i++) {
    var month = __kzoMonths.indexOf(String(args[i]).toUpperCase());
    if (month >= 0) { parts.push({ k: 'm', v: month + 1 }); continue; }
    var num = Number(args[i]);
    if (typeof args[i] === 'string' && args[i] === '' || isNaN(num)) return false;
    parts.push(num > 31 ? { k: 'y', v: num } : { k: 'd', v: num });
  }
  if (parts.length === 1) return today[parts[0].k] === parts[0].v;
  var half = Math.floor(parts.length / 2);
  var lo = { y: today.y, m: today.m, d: today.d }, hi = { y: today.y, m: today.m, d: today.d };
  var used = {};
  for (var j = 0; j < parts.length; j++) {
    (j < half ? lo : hi)[parts[j].k] = parts[j].v;
    used[parts[j].k] = true;
  }
  function key(x) { return (used.y ? x.y * 10000 : 0) + (used.m ? x.m * 100 : 0) + (used.d ? x.d : 0); }
  return __kzoIn(key(today), key(lo), key(hi));
}
function alert() {}

// The IPv6-aware extensions: lists are ";"-separated texts.
function __kzoV6(text) {
  text = String(text);
  if (text.indexOf(':') < 0) return null;
  var halves = text.split('::');
  if (halves.length > 2) return null;
  function groups(s) { return s === '' ? [] : s.split(':'); }
  var head = groups(halves[0]), tail = halves.length === 2 ? groups(halves[1]) : [];
  var last = tail.length ? tail : head;
  if (last.length && last[last.length - 1].indexOf('.') >= 0) {
    var v4 = __kzoAddr(last.pop());
    if (v4 === null) return null;
    last.push((Math.floor(v4 / 65536)).toString(16), (v4 % 65536).toString(16));
  }
  var fill = 8 - head.length - tail.length;
  if (halves.length === 1 ? fill !== 0 : fill < 1) return null;
  var all = head.slice();
  for (var i = 0; i < fill; i++) all.push('0');
  all = all.concat(tail);
  var out = [];
  for (var k = 0; k < 8; k++) {
    if (!/^[0-9a-fA-F]{1,4}$/.test(all[k])) return null;
    out.push(parseInt(all[k], 16));
  }
  return out;
}
function __kzoBits(text) {
  var v4 = __kzoAddr(String(text));
  var out = [], i, b;
  if (v4 !== null) {
    for (i = 31; i >= 0; i--) out.push(Math.floor(v4 / Math.pow(2, i)) % 2);
    return out;
  }
  var v6 = __kzoV6(text);
  if (v6 === null) return null;
  for (i = 0; i < 8; i++) for (b = 15; b >= 0; b--) out.push((v6[i] >> b) & 1);
  return out;
}
function dnsResolveEx(host) { return String(__kzoResolve(String(host), true)); }
function isResolvableEx(host) { return dnsResolveEx(host) !== ''; }
function myIpAddressEx() { return String(__kzoMyIp(true)); }
function isInNetEx(host, prefix) {
  var slash = String(prefix).indexOf('/');
  if (slash < 0) return false;
  var net = __kzoBits(String(prefix).substring(0, slash));
  var lenText = String(prefix).substring(slash + 1);
  if (net === null || !/^[0-9]+$/.test(lenText)) return false;
  var len = parseInt(lenText, 10);
  if (len > net.length) return false;
  var list = __kzoBits(host) !== null ? [String(host)] : dnsResolveEx(host).split(';');
  for (var i = 0; i < list.length; i++) {
    var bits = __kzoBits(list[i]);
    if (bits === null || bits.length !== net.length) continue;
    var same = true;
    for (var j = 0; j < len && same; j++) same = bits[j] === net[j];
    if (same) return true;
  }
  return false;
}
function sortIpAddressList(list) {
  var items = String(list).split(';');
  var keyed = [];
  for (var i = 0; i < items.length; i++) {
    var bits = __kzoBits(items[i]);
    if (bits === null) return false;
    keyed.push({ text: items[i], six: bits.length === 128, bits: bits.join('') });
  }
  keyed.sort(function (x, y) {
    if (x.six !== y.six) return x.six ? -1 : 1;
    return x.bits < y.bits ? -1 : (x.bits > y.bits ? 1 : 0);
  });
  var out = [];
  for (var k = 0; k < keyed.length; k++) out.push(keyed[k].text);
  return out.join(';');
}
function getClientVersion() { return '1.0'; }
)JS";

}  // namespace

// Unreadable input mostly turns into a plain answer that scripts can test: dnsResolve gives null
// where dnsResolveEx gives an empty text, convert_addr gives 0, and isInNet and sortIpAddressList
// give false. IPv6 texts are expanded to eight groups first: "::1" has no head and one tail group,
// so seven zeros are filled in. isInNetEx then compares bit by bit, for "fe80::/10" the first 10
// of 128, and skips listed addresses of the other family because their bit counts, 32 and 128,
// differ. Sorting puts IPv6 before IPv4.
std::string_view pac_prelude() {
    // The view refers to a string literal, so it stays valid for the whole run and can be kept
    // without copying. The text only declares global names; a script evaluated after it in the
    // same global scope can replace a helper by declaring a function of that name.
    return kPrelude;
}

}  // namespace kzo::net
