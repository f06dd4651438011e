/*
 * Splits the white-space separated texts of the capture settings into entries, tests file names
 * and hosts against them and builds edited texts. Nothing parsed is kept: the tests and edits
 * split the text anew through list_entries, and the edits return a fresh string. Type tests
 * compare in upper-case ASCII, site tests in lower case. The entries are views into the text
 * passed in, so that text must outlive them; join copies them before an edit returns. The built-in
 * lists are constants that take the same path as a user's own text.
 */
#include "ipc/capture_lists.hpp"

#include <algorithm>
#include <optional>

#include "platform/text/text.hpp"

namespace kzo::ipc {

// The adjacent literals are glued together as they stand, so each piece but the last needs its
// closing space: without it "APPX" and "APPXBUNDLE" would become one entry that matches neither
// extension. The header's extern declarations give these constants external linkage, which a const
// at namespace scope lacks by default.
const std::string_view kBuiltInTypeList =
    "00* 3DM 3DS 3GP 3MF 7Z AAB AAC ABC ACE AFDESIGN AFPHOTO AI AIF AIFF APE APK APKM APKS APPIMAGE APPX "
    "APPXBUNDLE ARJ ARROW ARW ASF AU AVI AVRO AZW AZW3 BAK BAM BIN BLEND BZ BZ2 C4D CAB CAF CBR CBZ CCD CHD "
    "CKPT CPIO CR2 CR3 CRAM CSO DAE DAT DCM DDS DEB DFF DIVX DJVU DMG DNG DOC DOCX DSF DWG DXF EPS EPUB EXE "
    "EXR F3D F4V FASTA FASTQ FB2 FBX FEATHER FIG FITS FLAC FLATPAK FQ GCODE GCZ GEM GGML GGUF GLB GLTF GPKG "
    "GRIB GRIB2 GZ GZIP H5 HDF5 HDR IGES IGS IMG INDD IPA ISO ISZ JAR JOBLIB JSONL KERAS KRA LAS LAZ "
    "LLAMAFILE LWO LZ LZ4 LZH LZMA M2T M2TS M2V M4A M4B M4V MA MAT MAX MB MBTILES MDF MDS MID MIDI MKA MKV "
    "MLMODEL MOBI MOV MP3 MP4 MPA MPE MPEG MPG MSI MSIX MSIXBUNDLE MSP MSU MTS MXF NC NDJSON NEF NEMO NII "
    "NPY "
    "NPZ NRG NSP NSZ NUPKG OBJ ODP ODS ODT OGG OGM OGV ONNX OPUS ORC ORF OTF OVA OVF PAK PARQUET PB PBF PDF "
    "PICKLE PK3 PK4 PKG PKL PLJ PLY POTX PPS PPSX PPT PPTX PSB PSD PT PTH QCOW QCOW2 QT R0* R1* R2* R3* R4* "
    "R5* R6* R7* R8* R9* RA RAF RAR RDS RM RMVB RPM RTF RUN RVZ RW2 SAFETENSORS SEA SF2 SFZ SHP SIT SITX "
    "SKETCH SKP SLDASM SLDPRT SNAP SQLITE SQLITE3 STEP STL STP TAR TBZ TBZ2 TFLITE TGA TGZ TIF TIFF TLZ "
    "TORRENT TTA TTC TTF TXZ TZST UNITYPACKAGE USD USDA USDC USDZ VDB VDI VHD VHDX VMDK VOB VPK VSIX WAV "
    "WBFS "
    "WEBM WHL WIM WMA WMV WRL WTV WUA WV X3D XAPK XCF XCI XLS XLSB XLSM XLSX XZ Z Z0* ZIP ZIPX ZPR ZST ZTL";

// Compared as a whole by is_earlier_default_type_list, so changing one entry here means that saved
// copies of this default are no longer recognised.
const std::string_view kFirstDefaultTypeList =
    "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG "
    "MPG MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM RMVB SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z "
    "ZIP";

// The first default with TORRENT added; a saved list must equal one of the defaults entirely, so
// both are needed.
const std::string_view kSecondDefaultTypeList =
    "3GP 7Z AAC ACE AIF APK ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG "
    "MPG MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM RMVB SEA SIT SITX TAR TIF TIFF TORRENT WAV WMA "
    "WMV Z ZIP";

// This list has two uses: recognising a saved default, and marking in clipboard_type_offered which
// built-in types may be offered. Adding a type here changes both.
const std::string_view kThirdDefaultTypeList =
    "3GP 7Z AAC ACE AIF APK APPIMAGE APPX APPXBUNDLE ARJ ASF AVI BIN BZ2 CAB DEB DMG EXE FLAC GZ GZIP IMG "
    "ISO "
    "JAR LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG MSI MSIX MSU OGG OGV OPUS PDF PKG PLJ PPS PPT QT R0* "
    "R1* "
    "RA RAR RM RMVB RPM SEA SIT SITX TAR TGZ TIF TIFF TORRENT TXZ WAV WEBM WMA WMV XZ Z ZIP ZST";

// Three Windows Update download hosts, a certificate authority's site-seal host and two software-delivery
// hosts: what a system or a launcher fetches through the browser's stack is left to it.
const std::string_view kBuiltinExcludedSites =
    "*.download.windowsupdate.com *.update.microsoft.com dl.delivery.mp.microsoft.com seal.digicert.com "
    "*.steamcontent.com dl.google.com";

namespace {

// Length of the white-space character at text[i], 0 when there is none there.
std::size_t space_length(std::string_view text, std::size_t i) {
    // A length of 0 means no character could be read at i; such a byte counts as part of an entry,
    // not as a separator.
    std::size_t n = platform::utf8_sequence_length(text, i);
    if (n == 0) return 0;
    std::string_view one = text.substr(i, n);
    // Trimming a single character leaves nothing exactly when it is white space, so the splitter
    // and the trimming calls share one notion of white space.
    return platform::trim_unicode_space(one).empty() ? n : 0;
}

// The extension after the last ".", upper-cased; none when the name has no ".".
std::optional<std::string> extension_of(std::string_view name) {
    // "a.tar.gz" gives "GZ". "name." gives an empty extension, which is not the same as none: "*"
    // still matches it.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return platform::to_ascii_upper(name.substr(dot + 1));
}

// The extension must already be upper-cased, as extension_of leaves it; the entry is upper-cased
// here. "r0*" becomes the prefix "R0" and matches "R05" but not "R15". A lone "*" becomes the
// empty prefix, with which all extensions start.
bool entry_matches_extension(std::string_view entry, std::string_view extension) {
    std::string e = platform::to_ascii_upper(entry);
    if (!e.empty() && e.back() == '*') {
        e.pop_back();
        return extension.starts_with(e);
    }
    return e == extension;
}

// Stops at the first entry the predicate accepts; an empty or blank list gives false.
template <class Keep>
bool any_entry(std::string_view list, Keep&& keep) {
    for (auto entry : list_entries(list))
        if (keep(entry)) return true;
    return false;
}

// Order is kept and the separators become single spaces, so an edit also tidies the spacing. No
// entries give an empty text.
std::string join(const std::vector<std::string_view>& entries) {
    std::string out;
    for (auto e : entries) {
        if (!out.empty()) out += ' ';
        out += e;
    }
    return out;
}

// Letters and digits beyond ASCII, without a character database at hand: every code point outside the
// ranges of controls, white space, punctuation and symbols that hosts never hold.
bool is_other_letter_or_digit(char32_t cp) {
    if (cp < 0xa0) return false;
    // From this block pass the ordinal signs, the superscript digits, the micro sign and the
    // fractions; the no-break space and the other signs do not.
    if (cp <= 0xbf)
        return cp == 0xaa || cp == 0xb2 || cp == 0xb3 || cp == 0xb5 || cp == 0xb9 || cp == 0xba ||
               (cp >= 0xbc && cp <= 0xbe);
    if (cp == 0xd7 || cp == 0xf7) return false;
    if (cp == 0x1680 || cp == 0x180e) return false;
    if (cp >= 0x2000 && cp <= 0x206f) return false;  // general punctuation, spaces, format marks
    if (cp >= 0x20a0 && cp <= 0x20cf) return false;  // currency signs
    if (cp >= 0x2190 && cp <= 0x245f) return false;  // arrows, operators, technical, control pictures
    if (cp >= 0x2500 && cp <= 0x2bff) return false;  // box drawing, shapes, dingbats, symbols
    if (cp >= 0x2e00 && cp <= 0x2e7f) return false;  // supplemental punctuation
    if (cp >= 0x3000 && cp <= 0x3004) return false;  // ideographic space and punctuation
    // The gap before this range lets U+3005 to U+3007 through, the ideographic iteration mark,
    // closing mark and zero.
    if (cp >= 0x3008 && cp <= 0x3020) return false;
    if (cp >= 0xd800 && cp <= 0xf8ff) return false;  // surrogates, private use
    if (cp >= 0xfe10 && cp <= 0xfe6f) return false;  // vertical forms, small forms
    if (cp >= 0xff00 && cp <= 0xff0f) return false;  // full-width punctuation
    // The gap from U+FF10 to U+FF19 leaves the full-width digits accepted.
    if (cp >= 0xff1a && cp <= 0xff20) return false;
    if (cp >= 0xfff0 && cp <= 0xffff) return false;    // specials
    if (cp >= 0x1f000 && cp <= 0x1faff) return false;  // emoji and pictographs
    if (cp >= 0xe0000) return false;                   // tags, private use planes
    return true;
}

// Colon and brackets are let through for ports and IPv6 literals. White space, "/" and "*" are
// not, so a text that passes stays one plain entry when put in a list. An empty text passes, so
// the caller has to rule it out.
bool is_host_text(std::string_view host) {
    for (std::size_t i = 0; i < host.size();) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c < 0x80) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
            if (!ok) return false;
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(host, i, cp);
        // Malformed UTF-8 ends the test here, which also guarantees that i moves forward below.
        if (n == 0 || !is_other_letter_or_digit(cp)) return false;
        i += n;
    }
    return true;
}

}  // namespace

// "  zip   R0* " gives "zip" and "R0*". No entry is ever empty, since one starts at a character
// that is not white space.
std::vector<std::string_view> list_entries(std::string_view list) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < list.size()) {
        if (std::size_t n = space_length(list, i); n > 0) {
            i += n;
            continue;
        }
        std::size_t start = i;
        while (i < list.size() && space_length(list, i) == 0) {
            std::size_t n = platform::utf8_sequence_length(list, i);
            // A malformed byte is stepped over singly and stays in the entry; adding 0 would loop
            // forever.
            i += n == 0 ? 1 : n;
        }
        out.push_back(list.substr(start, i - start));
    }
    return out;
}

// A name without a dot fails before the list is looked at, so even "*" does not match it.
bool type_list_matches(std::string_view list, std::string_view file_name) {
    auto extension = extension_of(file_name);
    if (!extension) return false;
    return any_entry(list,
                     [&](std::string_view entry) { return entry_matches_extension(entry, *extension); });
}

std::vector<std::string> type_list_words(std::string_view list) {
    std::vector<std::string> out;
    for (auto entry : list_entries(list)) out.push_back(platform::to_ascii_upper(entry));
    return out;
}

// Order, case and repeats are ignored, so "zip 7z ZIP" and "7Z ZIP" count as equal. One entry more
// or less makes the list the user's own, and the answer is false.
bool is_earlier_default_type_list(std::string_view list) {
    auto normal = [](std::string_view text) {
        auto words = type_list_words(text);
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        return words;
    };
    auto saved = normal(list);
    for (auto earlier : {kFirstDefaultTypeList, kSecondDefaultTypeList, kThirdDefaultTypeList})
        if (saved == normal(earlier)) return true;
    return false;
}

bool clipboard_type_offered(std::string_view auto_types, std::string_view file_name) {
    // This veto comes before the user's list: "book.epub" is in the built-in list but not in the
    // third default, so it is refused even when auto_types names EPUB. A type unknown to the
    // built-in list passes on and depends on auto_types alone.
    if (type_list_matches(kBuiltInTypeList, file_name) &&
        !type_list_matches(kThirdDefaultTypeList, file_name))
        return false;
    auto extension = extension_of(file_name);
    if (!extension) return false;
    return any_entry(auto_types, [&](std::string_view entry) {
        // Only the bare "*" is skipped; prefix patterns such as "R0*" still count.
        return entry != "*" && entry_matches_extension(entry, *extension);
    });
}

bool site_entry_covers_host(std::string_view host, std::string_view entry) {
    std::string e = platform::to_ascii_lower(platform::trim_unicode_space(entry));
    std::string_view rest(e);
    // The scheme has to go first, or the search for "/" would stop inside "://" and leave
    // "https:".
    if (auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
    if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
    if (rest.starts_with("*.")) {
        std::string_view domain = rest.substr(2);
        // The dot check keeps label borders: for the domain "example.com", "a.example.com" has a
        // dot just before the suffix and matches, while "badexample.com" has a "d" there and does
        // not.
        return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                                  host[host.size() - domain.size() - 1] == '.');
    }
    return !rest.empty() && rest == host;
}

std::string add_site_to_list(std::string_view list, std::string_view host) {
    std::string trimmed_list(platform::trim_unicode_space(list));
    std::string h = platform::to_ascii_lower(platform::trim_unicode_space(host));
    // A refused or already covered host gives the list back exactly as it came, outer white space
    // included; the trimmed copy is used only when something is appended.
    if (h.empty() || !is_host_text(h)) return std::string(list);
    if (any_entry(list, [&](std::string_view entry) { return site_entry_covers_host(h, entry); }))
        return std::string(list);
    if (!trimmed_list.empty()) trimmed_list += ' ';
    return trimmed_list + h;
}

// A host can stay covered after this: removing "a.example.com" from "a.example.com *.example.com"
// leaves the pattern, which covers other hosts too.
std::string remove_host_from_list(std::string_view list, std::string_view host) {
    std::string h = platform::to_ascii_lower(platform::trim_unicode_space(host));
    std::vector<std::string_view> kept;
    for (auto entry : list_entries(list))
        if (entry.find('*') != std::string_view::npos || !site_entry_covers_host(h, entry))
            kept.push_back(entry);
    return join(kept);
}

// Compares the entry's text, not the hosts it covers, so this can take out a pattern such as
// "*.example.com", which remove_host_from_list keeps.
std::string remove_entry_from_list(std::string_view list, std::string_view entry) {
    std::string_view e = platform::trim_unicode_space(entry);
    std::vector<std::string_view> kept;
    for (auto item : list_entries(list))
        if (!platform::equal_ignoring_ascii_case(item, e)) kept.push_back(item);
    return join(kept);
}

}  // namespace kzo::ipc
