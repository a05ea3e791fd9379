// Saving, loading and merging book files. A stream from elsewhere is checked whole
// before the book takes it: a refused stream leaves a single root.
#include "game/book/BookFile.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "game/book/BookInternal.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

using namespace book;

namespace {

// Collects the tree stream in one block so the file sees large writes, not four bytes at a time.
// Nothing is flushed on destruction: whoever uses it must call Flush after the last Put, as
// SaveBook does before it closes the file.
class ByteWriter {
public:
    explicit ByteWriter(CDataFile& f) : file_(f) {}
    bool Put(const uint8_t* bytes, int count) {
        for (int i = 0; i < count; ++i) {
            // The buffer is emptied only when another byte needs the room, so a stream of exactly
            // 65536 bytes is still held entirely in memory until the final Flush.
            if (used_ == kBookFileBufferSize && !Flush()) return false;
            buffer_[used_++] = bytes[i];
        }
        return true;
    }
    bool Flush() {
        if (used_ == 0) return true;
        const bool ok = file_.Write(buffer_.data(), used_) == used_;
        // Emptied even after a short write. The lost block is not tried again, so a false result
        // has to end the save.
        used_ = 0;
        return ok;
    }

private:
    CDataFile& file_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBookFileBufferSize);
    int32_t used_ = 0;
};

// Hands out the payload byte by byte, refilling one block at a time. It starts wherever the file
// stands, which is just behind the header once OpenBook has succeeded.
class ByteReader {
public:
    explicit ByteReader(CDataFile& f) : file_(f) {}
    bool Get(uint8_t& out) {
        if (pos_ == size_) {
            if (last_) return false;
            size_ = file_.Read(buffer_.data(), kBookFileBufferSize);
            pos_ = 0;
            // A short block marks the end, so no further read follows it. With 70000 bytes left,
            // the first read gives 65536 and the second 4464, which sets last_. If the data ends
            // exactly on a block boundary, one more read returning 0 ends it.
            if (size_ < kBookFileBufferSize) last_ = true;
            if (size_ <= 0) return false;
        }
        out = buffer_[pos_++];
        return true;
    }

private:
    CDataFile& file_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBookFileBufferSize);
    int32_t size_ = 0, pos_ = 0;
    bool last_ = false;
};

// A null flag means the operation cannot be cancelled. The const_cast is there because atomic_ref
// needs a non-const int; the flag is only read.
bool FileCancelled(const int* cancel) { return cancel && std::atomic_ref<int>(*const_cast<int*>(cancel)).load() != 0; }

// Bit 7 is ignored, so 127 and 255 both close a list, although only 255 is written. Test for this
// before taking a byte as node flags.
bool IsClose(uint8_t b) { return (b & 0x7F) == 0x7F; }
// A leaf has its low seven bits clear, so 0 and 128 both qualify. A leaf has no child list and
// therefore no close byte.
bool IsLeaf(uint8_t b) { return (b & 0x7F) == 0; }

// Writes the subtree in pre-order with its own stack instead of recursion. A node's record goes
// out on entry, its close byte once its last child is done. A root with two leaves takes 3 * 4 + 1
// = 13 bytes. Returns 0, or -1 when cancelled, when a node id does not resolve or when a write
// fails.
int WriteBookTree(int n, ByteWriter& out, uint32_t node, int* cancel) {
    struct Item {
        uint32_t id;
        int next;
        int count;
        uint32_t kids[64];
    };
    std::vector<Item> stack;
    auto enter = [&](uint32_t id) -> bool {
        if (FileCancelled(cancel)) return false;
        const BookNode* p = Node(n, id);
        if (!p) return false;
        Item it{id, 0, 0, {}};
        it.count = Children(n, p, it.kids);
        // The count comes from the list just fetched, so the announced number matches the children
        // that follow. Flag bits other than the transposition mark are dropped.
        const uint8_t flags = static_cast<uint8_t>((LoadFlags(p) & kBookTranspositionMark) | it.count);
        const uint16_t v = static_cast<uint16_t>(LoadValue(p));
        // The value goes low byte first, whatever the machine: -300 is 0xFED4 and is written as D4
        // FE.
        const uint8_t rec[4] = {flags, LoadMove(p), static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        if (!out.Put(rec, 4)) return false;
        if (it.count > 0) stack.push_back(it);
        return true;
    };
    if (!enter(node)) return -1;
    while (!stack.empty()) {
        Item& top = stack.back();
        if (top.next == top.count) {
            stack.pop_back();
            if (!out.Put(&kBookFileCloseByte, 1)) return -1;
            continue;
        }
        // The id is copied and next advanced before enter runs, because enter may push onto the
        // stack and move its items, which leaves top dangling.
        const uint32_t child = top.kids[top.next++];
        if (!enter(child)) return -1;
    }
    return 0;
}

// One node of the stream being read: the open nodes form the path from the root.
struct OpenNode {
    // Stays 0 during a merge, which creates no nodes of its own while reading.
    uint32_t id;
    // Children promised by the node's flag byte. The list may close only when received has reached
    // this number.
    int announced;
    int received;
    int depth;
    uint8_t move;
};

// Reads the tree of book n; the root id, or 0 with error -1.
uint32_t ReadBookTree(int n, ByteReader& in, int* cancel, int& error) {
    Book& b = g_books[n];
    error = 0;
    uint8_t first;
    // An empty stream gives root 0 with error still 0, so a caller has to test the root as well as
    // the error.
    if (!in.Get(first)) return 0;
    std::vector<OpenNode> open;
    uint32_t root = 0;
    auto fail = [&]() -> uint32_t {
        error = -1;
        return 0;
    };
    for (uint8_t byte = first;;) {
        if (FileCancelled(cancel)) return fail();
        if (IsClose(byte)) {
            // A close byte needs an open list that has received exactly the announced children.
            if (open.empty() || open.back().received != open.back().announced) return fail();
            open.pop_back();
        } else {
            const bool leaf = IsLeaf(byte);
            // The visit mark is never stored; a record carrying it is not ours.
            if (!leaf && (byte & kBookVisitMark)) return fail();
            if (open.empty() && root != 0) return fail(); // data after the root's list
            const int depth = open.empty() ? 0 : open.back().depth + 1;
            if (depth > kBookMaxDepth) return fail();
            // One child more than announced is refused before a node is allocated for it. This
            // also keeps the write into the parent's child array within its size.
            if (!open.empty() && open.back().received >= open.back().announced) return fail();
            const uint32_t id = b.nodes.AllocHandle();
            if (id == 0) return fail();
            BookNode* p = Node(n, id);
            *p = BookNode{};
            if (open.empty()) {
                root = id;
                // Returns before the record's move and value are read, so such a root keeps the
                // defaults of BookNode.
                if (leaf) return root; // a book that is only a root
            } else {
                OpenNode& parent = open.back();
                BookNode* pp = Node(n, parent.id);
                p->parent = parent.id;
                // A single child is linked directly in the child field; two or more go into an
                // array from the page pool, in stream order.
                if (parent.announced == 1)
                    pp->child = id;
                else
                    b.children.GetData(pp->child)[parent.received] = id;
                // The stored count grows with each linked child instead of being set to the
                // announced number, so it never covers array slots that are not filled yet.
                ++parent.received;
                pp->flags = static_cast<uint8_t>((pp->flags & ~kBookChildCount) | parent.received);
            }
            uint8_t rec[3];
            for (uint8_t& r : rec)
                if (!in.Get(r)) return fail();
            p->move = rec[0];
            p->value = static_cast<int16_t>(static_cast<uint16_t>(rec[1] | rec[2] << 8));
            if (!leaf) {
                const int announced = byte & kBookChildCount;
                p->flags = static_cast<uint8_t>(byte & kBookTranspositionMark);
                if (announced >= 2) {
                    // Four bytes per child id, so three children need 12 bytes. The array is made
                    // before the first child arrives, as the link step above writes straight into
                    // it.
                    p->child = b.children.Alloc(4 * announced);
                    if (p->child == 0) return fail();
                }
                open.push_back({id, announced, 0, depth, rec[0]});
            }
        }
        if (!in.Get(byte)) {
            if (!open.empty()) return fail(); // the stream ended inside a child list
            return root;
        }
    }
}

// Reads a stream and adds the line to every leaf to book 0.
void MergeBookTree(ByteReader& in, int* cancel, int& error) {
    // Each line enters the book as soon as its leaf is read, so lines added before an error or a
    // cancel stay there. An empty stream adds nothing and is no error.
    error = 0;
    uint8_t byte;
    if (!in.Get(byte)) return;
    std::vector<OpenNode> open;
    bool rootSeen = false;
    uint8_t line[64];
    for (;;) {
        if (FileCancelled(cancel)) {
            error = -1;
            return;
        }
        if (IsClose(byte)) {
            if (open.empty() || open.back().received != open.back().announced) {
                error = -1;
                return;
            }
            open.pop_back();
        } else {
            const bool leaf = IsLeaf(byte);
            const int depth = open.empty() ? 0 : open.back().depth + 1;
            // The same structural checks as in ReadBookTree, made before the record is used. The
            // depth limit of 60 also keeps the assembled moves within line.
            if ((!leaf && (byte & kBookVisitMark)) || (open.empty() && rootSeen) || depth > kBookMaxDepth ||
                (!open.empty() && open.back().received >= open.back().announced)) {
                error = -1;
                return;
            }
            if (open.empty() && leaf) return; // only a root: no lines
            rootSeen = true;
            if (!open.empty()) ++open.back().received;
            uint8_t rec[3];
            for (uint8_t& r : rec)
                if (!in.Get(r)) {
                    error = -1;
                    return;
                }
            if (leaf) {
                // open[0] is the root, whose move starts no line.
                int k = 0;
                // A leaf at depth 3 has the root and two inner nodes open: open[1], open[2] and
                // the leaf's own move make the three moves. The evaluated mark is cleared from
                // each.
                for (size_t i = 1; i < open.size(); ++i)
                    line[k++] = open[i].move & static_cast<uint8_t>(~kBookMoveEvaluated);
                line[k++] = rec[0] & static_cast<uint8_t>(~kBookMoveEvaluated);
                if (k < 64) line[k] = kMoveListEnd;
                const int16_t value = static_cast<int16_t>(static_cast<uint16_t>(rec[1] | rec[2] << 8));
                // Only the leaf's value is passed on; values stored at inner nodes of the file are
                // read and dropped.
                AddBookLine(0, value, line, 0);
                // Checked after every line, so that a full book stops the merge at once.
                if (g_BookFullError != 0) {
                    error = -1;
                    return;
                }
                g_progressDone.fetch_add(1, std::memory_order_relaxed);
            } else {
                open.push_back({0, byte & kBookChildCount, 0, depth, rec[0]});
            }
        }
        if (!in.Get(byte)) {
            if (!open.empty()) error = -1;
            return;
        }
    }
}

// Widens byte by byte, through unsigned char so that bytes above 127 do not turn into
// sign-extended values. Text that is too long is cut to capacity - 1 characters; capacity must be
// at least 1, as the terminator is always written.
void AsciiToWide(const char* text, char16_t* out, size_t capacity) {
    size_t i = 0;
    for (; i + 1 < capacity && text[i]; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

// Stops at the terminator or at capacity, so a field filled to its last character is not read past
// its end.
std::u16string_view Terminated(const char16_t* text, size_t capacity) {
    size_t k = 0;
    while (k < capacity && text[k]) ++k;
    return {text, k};
}

// Compares the spelling exactly: another letter case or a relative form of the same path counts as
// different, and null matches nothing.
bool SamePath(const char16_t* a, const char16_t* b) {
    if (!a || !b) return false;
    size_t i = 0;
    for (; a[i] && b[i]; ++i)
        if (a[i] != b[i]) return false;
    return a[i] == b[i];
}

// Opens a book file and reads its header: 0, -1 (unreadable or not a book) or -2
// (password refused).
int OpenBook(CDataFile& file, const char16_t* path, const char16_t* password, BookFileHeader& header) {
    file.SetPassword(password);
    if (!file.OpenRead(path)) return file.GetLastError() == DFERR_PASSWORD ? -2 : -1;
    // On success the file stays open, positioned at the first tree byte, which the readers rely
    // on.
    if (file.Read(&header, sizeof header) != static_cast<int32_t>(sizeof header) || !IsBookMagic(header.magic)) {
        file.Close();
        return -1;
    }
    return 0;
}

void Recount(int n) {
    int32_t internal = 0, leaves = 0;
    CountBookNodes(n, &internal, &leaves);
    g_books[n].internalCount = internal;
    g_books[n].leafCount = leaves;
}

// The load proper once the header was accepted: the tree replaces book n.
int LoadTree(int n, CDataFile& file, const BookFileHeader& header, int* cancel) {
    Book& b = g_books[n];
    // The old tree is gone from here on, so a stream that proves damaged later cannot bring it
    // back.
    ResetBookTree(n);
    b.nodes.FreeAll();
    b.root = 0;
    BookInfo& info = b.info;
    info = BookInfo{};
    char magic[17] = {};
    std::memcpy(magic, header.magic, 15);
    AsciiToWide(magic, info.format, 16);
    // One byte more than the header field. The last byte stays zero, so a name or comment that
    // fills all 64 bytes is still terminated.
    char text[65] = {};
    std::memcpy(text, header.name, 64);
    platform::AnsiToUtf16(text, info.name, 64);
    std::memcpy(text, header.comment, 64);
    platform::AnsiToUtf16(text, info.comment, 64);
    info.editAllowed = header.editAllowed;
    info.internalCount = header.internalCount;
    info.leafCount = header.leafCount;
    info.createdTime = header.createdTime;
    if (b.children.PageCount() == 0) {
        b.children.mode = 1;
        b.children.nextUnit = CPagePool::kUnitsPerPage;
    }
    ByteReader in(file);
    int error = 0;
    const uint32_t root = ReadBookTree(n, in, cancel, error);
    // Put back before the result is looked at, so it holds for a refused stream too.
    b.children.mode = 0;
    file.Close();
    if (root != 0 && error == 0) {
        b.root = root;
        // The header's counts are only informational; the index size and the book's
        // counts come from the tree that was read.
        Recount(n);
        // Widened before adding, so that the sum of two 32-bit counts cannot overflow.
        BuildPositionIndex(n, BucketCountForNodes(static_cast<int64_t>(b.internalCount) + b.leafCount));
        return 0;
    }
    ResetBookTree(n);
    return -1;
}

} // namespace

bool IsBookMagic(const char magic[16]) {
    static const char* const accepted[] = {"ZK_Book_____100", "ZK_Book_____101", "ZK_Book_____102"};
    // The sixteenth byte is not compared.
    for (const char* m : accepted)
        if (std::memcmp(magic, m, 15) == 0) return true;
    return false;
}

// Returns 1 once the file is closed, 0 on any failure or cancel. The book stays locked throughout,
// so the counts in the header and the tree that follows agree.
int SaveBook(int n, const char16_t* path, const char16_t* password, int editAllowed, int* cancel) {
    n &= 1;
    WriteGuard guard(n);
    DataFileForm form = DefaultDataFileForm();
    // A book with editing prohibited is always compressed. Otherwise the compression option
    // matters only for the default book path: 1 compresses, 2 keeps the default form, any other
    // value writes it plain.
    if (editAllowed == 0)
        form = DataFileForm::Compressed;
    else if (SamePath(path, g_BookOptions.defaultBookPath) && g_BookOptions.compression != 2)
        form = g_BookOptions.compression == 1 ? DataFileForm::Compressed : DataFileForm::Plain;
    BookFileHeader header{};
    std::memcpy(header.magic, "ZK_Book_____102", 15);
    const BookInfo& info = g_books[n].info;
    platform::Utf16ToAnsi(Terminated(info.name, 64), header.name, sizeof header.name);
    platform::Utf16ToAnsi(Terminated(info.comment, 64), header.comment, sizeof header.comment);
    header.editAllowed = editAllowed;
    int32_t internal = 0, leaves = 0;
    // Counted afresh from the tree, not taken from the book's stored counts.
    if (g_books[n].root) CountBookSubtree(n, g_books[n].root, &internal, &leaves);
    header.internalCount = internal;
    header.leafCount = leaves;
    header.createdTime = info.createdTime;

    // The container writes a temporary file beside the target and renames it only on
    // a successful Close: a failed or cancelled save leaves the old file as it was.
    auto file = std::make_unique<CDataFile>();
    file->SetPassword(password);
    if (!file->OpenWrite(path, kDataFileBlockSize, form)) return 0;
    if (file->Write(&header, sizeof header) != static_cast<int32_t>(sizeof header)) return 0;
    ByteWriter out(*file);
    // A book without a root is saved as a header alone, which LoadTree later refuses with -1.
    if (g_books[n].root && WriteBookTree(n, out, g_books[n].root, cancel) != 0) return 0;
    if (!out.Flush()) return 0;
    // The last chance to cancel; after this, Close puts the new file in place.
    if (FileCancelled(cancel)) return 0;
    return file->Close() ? 1 : 0;
}

// Returns 0, -1 or -2. A file refused at its header leaves the current book untouched, because
// LoadTree has not started. The edit permission is not tested here, only copied into the book's
// info.
int LoadBook(int n, const char16_t* path, const char16_t* password) {
    n &= 1;
    WriteGuard guard(n);
    CDataFile file;
    BookFileHeader header;
    const int r = OpenBook(file, path, password, header);
    if (r != 0) return r;
    return LoadTree(n, file, header, nullptr);
}

int LoadOrMergeBook(int /*book*/, const char16_t* path, const char16_t* password, int* cancel) {
    WriteGuard guard(0);
    CDataFile file;
    BookFileHeader header;
    const int r = OpenBook(file, path, password, header);
    if (r != 0) return r;
    // Tested before book 0 is touched, so a refusal with -3 changes nothing.
    if (header.editAllowed == 0) {
        file.Close();
        return -3;
    }
    const BookNode* root = Node(0, g_books[0].root);
    // With no root, or only a root, there is nothing to merge with, and the file simply becomes
    // the book.
    if (!root || (LoadFlags(root) & kBookChildCount) == 0) return LoadTree(0, file, header, cancel);
    g_progressTotal.store(header.leafCount, std::memory_order_relaxed);
    g_progressDone.store(0, std::memory_order_relaxed);
    g_progressPhase.store(0, std::memory_order_relaxed);
    ByteReader in(file);
    int error = 0;
    MergeBookTree(in, cancel, error);
    file.Close();
    // Done even after an error or a cancel, since lines merged up to then are in the book and have
    // to be counted and indexed.
    Recount(0);
    BuildPositionIndex(0, BucketCountForNodes(static_cast<int64_t>(g_books[0].internalCount) + g_books[0].leafCount));
    if (error != 0 && !FileCancelled(cancel)) {
        g_progressPhase.store(-1, std::memory_order_relaxed);
        return -1;
    }
    // Also taken when the flag was set after the last line had been merged; the result is then -1
    // although every line is in the book. The flag is cleared on this path only, not when LoadTree
    // was cancelled.
    if (FileCancelled(cancel)) {
        *cancel = 0;
        UpdateBookValues(0, nullptr);
        return -1;
    }
    UpdateBookValues(1, nullptr);
    return 0;
}
