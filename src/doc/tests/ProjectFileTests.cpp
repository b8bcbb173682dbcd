// The project file: header and body bytes, round trips through the flat and
// the compound form, version checks, the rescale of other logical units,
// saving over an old file, and damaged files.
#include "ProjectTestSupport.h"

#include "doc/CompoundFile.h"

#include "objects/DrawBitmap.h"
#include "objects/DrawDataAttributes.h"
#include "objects/DrawMText.h"
#include "objects/DrawObject.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <mfcwnd/AfxRes.h>
#include <winapi/winuser.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Bytes StoreWith(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

// The header's byte offsets.
constexpr std::size_t kXUnitsAt = 4 + 4 * 8;
constexpr std::size_t kAreaUnitsAt = kXUnitsAt + 2 * 8 + 2 * 4;
constexpr std::size_t kLogPerInchAt = kAreaUnitsAt + 3 * 4;
constexpr std::size_t kRasterAt = kLogPerInchAt + 4;
constexpr std::size_t kMatrixAt = kRasterAt + 4 + 3 * 4 + 4 * 8 + 2 * 4 + 4 * 4;

template <typename T>
void Put(Bytes& b, std::size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Overwrites 32 bytes with 0xFF (not numbers as doubles) from the n-th
// place where the first line's first point, (10e6, 10e6), is stored: its
// cached start, then its first point pair.
void FillFirstPoint(Bytes& b, int n)
{
    W point;
    point << 10e6 << 10e6;
    auto it = b.begin();
    for (int i = 0; i < n; ++i) {
        if (i) ++it;
        it = std::search(it, b.end(), point.b.begin(), point.b.end());
        ASSERT_NE(it, b.end());
    }
    std::fill(it, it + 32, 0xFF);
}

std::vector<DPoint2> Points(const CDrawObject* obj, bool real)
{
    const DPoint2* p = real ? obj->GetRealPoints() : obj->GetLogicalPoints();
    return std::vector<DPoint2>(p, p + obj->GetPointCount());
}

}  // namespace

TEST_F(ProjectTest, HeaderAndBodyOfASmallProjectAreByteExact)
{
    doc->m_DisplayRes = CSize(120, 110);
    doc->m_SnapTol = 5;
    UpdateTolerances(*doc);
    const Bytes bytes = projectfile::SaveToBytes(*doc);

    W h;
    h << 284 << 0.0 << 100000.0 << 0.0 << 100000.0 << 10000.0 << 10000.0 << doc->m_AutoSnapNodes << 0 << 0
      << doc->m_LimitsFromBasis << doc->m_Decimal << 1000000 << 0 << 0 << doc->m_ViewExtentX << 30000000 << 0.0 << 5.0
      << 0.0 << doc->m_SnapTolLog << 120 << 110 << 10000000 << 10000000 << 20000000 << 20000000;
    for (const DMat2* m : {&doc->m_LogToWorld, &doc->m_WorldToLog})
        h << m->m00 << m->m01 << m->m10 << m->m11 << m->dx << m->dy;
    h << doc->m_UndoLevels << 0 << 0 << 0 << 1 << static_cast<int>(doc->m_SnapColor)
      << static_cast<int>(doc->m_WeedColor) << 0 << BYTE{0};
    ASSERT_GE(bytes.size(), h.b.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(h.b.size())), h.b);
    EXPECT_EQ(doc->m_SnapTolLog, 500.0);  // 100 logical units per map unit

    // Body: two empty object lists, the layer list, no other calibrations
    // and the default tablet calibration, the five attributes, the data
    // fields, the two overlay options, no schemes.
    W body;
    body << WORD{0} << WORD{0} << WORD{1} << WORD{0xFFFF} << WORD{0} << WORD{6};
    for (char c : std::string("CLayer")) body << c;
    body << BYTE{1};
    body.Wide(u"Layer - 1") << 1 << 0 << 1 << 0 << 1 << BYTE{0xFF} << WORD{0xFFFE} << BYTE{0};
    body << WORD{0} << WORD{1};
    body.Add(StoreWith([&](CArchive& ar) { ar.WriteObject(&doc->GetTabCalib()); }));
    body.Add(StoreWith([&](CArchive& ar) {
        doc->m_DefMarkerAttr.Serialize(ar);
        doc->m_DefLineAttr.Serialize(ar);
        doc->m_DefFillAttr.Serialize(ar);
        doc->m_DefTextAttr.Serialize(ar);
        doc->m_CalibMarkerAttr.Serialize(ar);
    }));
    body << 4;
    body.Wide(u"Primary").Wide(u"Primary").Wide(u"Tertiary").Wide(u"Quaternary") << BYTE{0} << DWORD{4};
    for (const char16_t* name : {u"Primary", u"Secondary", u"Tertiary", u"Quaternary"}) body.Wide(name) << 0;
    body.Add(StoreWith([&](CArchive& ar) {
        doc->m_GridOpts.Serialize(ar);
        doc->m_GratOpts.Serialize(ar);
    }));
    body << WORD{0};
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(h.b.size()), bytes.end()), body.b);
}

TEST_F(ProjectTest, ProjectsRoundTripThroughTheFlatAndTheCompoundForm)
{
    BuildSmallProject();
    const std::vector<DPoint2> line0 = Points(doc->m_DispList.GetFirstObject(), true);
    const std::string flat = PathOf("flat.pjt");
    const std::string packed = PathOf("packed.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(flat)));
    doc->m_Converted = 1;  // compound mode, as after a legacy conversion
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(packed)));
    EXPECT_FALSE(compound::IsCompoundFile(flat));
    EXPECT_TRUE(compound::IsCompoundFile(packed));
    compound::CStorage storage;
    ASSERT_TRUE(storage.Open(packed));
    EXPECT_TRUE(storage.HasStream("Contents"));
    EXPECT_FALSE(storage.HasStream("Settings"));
    std::vector<std::uint8_t> contents;
    ASSERT_TRUE(storage.ReadStream("Contents", contents, 1u << 30));
    EXPECT_EQ(contents, ReadFileBytes(flat));

    for (const std::string& path : {flat, packed}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
        EXPECT_TRUE(presenter.texts.empty());
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->m_Converted, 0);  // saved in the flat form from now on
        ASSERT_EQ(doc->m_DispList.GetCount(), 3);
        const CDrawObject* first = doc->m_DispList.GetFirstObject();
        EXPECT_EQ(Points(first, true).size(), line0.size());
        EXPECT_EQ(Points(first, true)[2].x, line0[2].x);
        const CDrawObject* wells = doc->m_DispList.GetNextObject(first);
        EXPECT_EQ(wells->GetLayer(), 2);
        EXPECT_EQ(wells->GetAttribute(1), CString(u"12.5"));
        EXPECT_EQ(wells->GetLineAttr()->m_width, 2000);
        EXPECT_EQ(doc->m_DispList.GetLastObject()->Type(), VTOBJ_POLYGON);
        EXPECT_EQ(doc->m_DispList.GetLastObject()->GetFillAttr()->m_patternIndex, 1);
        ASSERT_EQ(doc->m_LayerList.size(), 2u);
        EXPECT_EQ(doc->m_LayerList[1]->GetName(), CString(u"Wells"));
        EXPECT_EQ(doc->m_LayerList[1]->GetFormatField(), CString(u"Depth"));
        EXPECT_EQ(doc->m_DataListMgr.GetFieldCount(), 2);
        EXPECT_EQ(doc->m_DataListMgr.GetField(1).exportType, 2);
        EXPECT_EQ(doc->m_DataListMgr.GetZLevelField(), 1);
        ASSERT_EQ(doc->m_SchemeList.m_Schemes.GetCount(), 2);
        EXPECT_EQ(doc->m_SchemeList.m_Schemes.GetTail()->m_Name, CString(u"Wells"));
        EXPECT_EQ(doc->GetTabCalibCount(), 1);  // a default calibration
        EXPECT_EQ(doc->GetFileVersion(), 284);
        EXPECT_EQ(doc->GetLoadedFileVersion(), 284);
        EXPECT_EQ(doc->m_PageRect, CRect(10000000, 10000000, 20000000, 20000000));
    }

    // The compound form is read from the file where it lies: a large
    // (sparse) tail after its sectors costs nothing.
    std::filesystem::resize_file(packed, 3ull << 30);
    ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(packed)));
    EXPECT_EQ(doc->m_DispList.GetCount(), 3);
}

TEST_F(ProjectTest, VersionsAreCheckedWithTheirMessages)
{
    const Bytes good = StoreWith([&](CArchive& ar) { projectfile::WriteHeader(*doc, ar); });
    struct Case {
        int version;
        bool accepted;
        const char* message;  // part of the box shown, or null for none
    } cases[] = {
        {276, true, nullptr},
        {277, true, "internal Vantrel-only pre-alpha Plotix 5 document that may not have the correct coordinates."},
        {278, true, "pre-alpha"},
        {279, true, nullptr},
        {281, true, "internal Vantrel-only pre-beta Plotix 5 document that may cause on internal error on load."},
        {284, true, nullptr},
        {285, false, "Unable to read newer file format"},
        {projectfile::kNewestPlausibleVersion, false, "Unable to read newer file format"},
        {0x474E5089, false, "The selected file is not a valid Plotix project file."},  // a PNG image
        {0x6C6C6548, false, "not a valid Plotix project file"},                        // "Hello" as text
        {275, false, "Plotix 1, 2, and 3 files are no longer supported by Plotix.  To convert this file to a format "
                     "that can be read, please open and resave it in Plotix 4 or contact support@vantrel.example."},
        {256, false, "no longer supported"},
        {255, false, "Invalid Plotix Project File.  File is either corrupt or was created in another application."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b = good;
        Put(b, 0, c.version);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        bool accepted = false;
        try {
            CMemFile file(b.data(), static_cast<UINT>(b.size()));
            CArchive ar(&file, CArchive::load);
            projectfile::ReadHeader(NewDoc(), ar);
            accepted = true;
        } catch (CException* e) {
            EXPECT_TRUE(dynamic_cast<CUserException*>(e));
            e->Delete();
        }
        EXPECT_EQ(accepted, c.accepted);
        if (c.message) {
            ASSERT_EQ(presenter.texts.size(), 1u);
            EXPECT_NE(presenter.Text(0).find(c.message), std::string::npos) << presenter.Text(0);
        } else {
            EXPECT_TRUE(presenter.texts.empty());
        }
        if (accepted) {
            EXPECT_EQ(doc->GetLoadedFileVersion(), c.version);
        }
    }

    // A raster project and the default area units of the length unit.
    Bytes raster = good;
    Put(raster, kRasterAt, 1);
    EXPECT_FALSE(Load(raster));
    EXPECT_TRUE(presenter.Saw("Plotix Raster projects must be converted using Plotix 4."));
    ResetProject(NewDoc());
    Bytes feet = projectfile::SaveToBytes(*doc);
    Put(feet, kAreaUnitsAt - 4, static_cast<int>(CALIB_FEET));
    Put(feet, kAreaUnitsAt, 0);
    ASSERT_TRUE(Load(feet));
    EXPECT_EQ(doc->m_AreaUnits, GetDefaultAreaUnits(CALIB_FEET));
}

TEST_F(ProjectTest, ProjectOfOtherLogicalUnitsIsRescaledOnce)
{
    // A project stored with 1000 logical units per inch.
    doc->m_LogPerInch = 1000;
    RecalcTransforms(*doc);
    const DPoint2 logical[2] = {{10000, 10000}, {15000, 20000}};
    CDrawPolyline* line = MakeWorldLine(logical, 2, 1);
    line->GetLineAttr()->m_width = 3;
    line->GetLineAttr()->m_dashes.numDash = 2;
    line->GetLineAttr()->m_dashes.dash[0] = 50;
    line->GetLineAttr()->m_dashes.dash[1] = 25;
    doc->m_DispList.AddTail(line);
    const std::vector<DPoint2> world = Points(line, true);
    doc->m_DefMarkerAttr.m_size = 100;
    doc->m_CalibMarkerAttr.m_size = 3000;  // above 2147: the product needs more than 32 bits
    doc->m_DefLineAttr.m_width = 2;
    doc->m_DefLineAttr.m_dashes.numDash = 1;
    doc->m_DefLineAttr.m_dashes.dash[0] = 40;
    const Bytes bytes = projectfile::SaveToBytes(*doc);

    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(doc->m_LogPerInch, 1000000);
    EXPECT_EQ(doc->m_DefMarkerAttr.m_size, 100000);
    EXPECT_EQ(doc->m_CalibMarkerAttr.m_size, 3000000);
    EXPECT_EQ(doc->m_DefLineAttr.m_width, 2000);
    EXPECT_EQ(doc->m_DefLineAttr.m_dashes.dash[0], 40);  // already in thousandths of an inch
    const CDrawObject* back = doc->m_DispList.GetFirstObject();
    EXPECT_EQ(back->GetLineAttr()->m_width, 3000);
    EXPECT_EQ(back->GetLineAttr()->m_dashes.dash[0], 50);
    EXPECT_EQ(back->GetLineAttr()->m_dashes.dash[1], 25);
    const std::vector<DPoint2> realBack = Points(back, true);
    const std::vector<DPoint2> logicalBack = Points(back, false);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(realBack[i].x, world[i].x, 1e-6);
        EXPECT_NEAR(realBack[i].y, world[i].y, 1e-6);
        const DPoint2 again = doc->m_LogToWorld.Transform(logicalBack[i]);
        EXPECT_NEAR(again.x, world[i].x, 1e-3);
        EXPECT_NEAR(again.y, world[i].y, 1e-3);
    }
    EXPECT_EQ(doc->m_PageRect, CRect(10000000, 10000000, 20000000, 20000000));
}

TEST_F(ProjectTest, HugeSizesOfProjectsInOtherUnitsEndInTheirRange)
{
    doc->m_LogPerInch = 1000;
    RecalcTransforms(*doc);
    doc->m_DefMarkerAttr.m_size = 5000000;  // rescaled by 1000 it would not fit 32 bits
    doc->m_CalibMarkerAttr.m_size = -5000000;
    ASSERT_TRUE(Load(projectfile::SaveToBytes(*doc)));
    EXPECT_EQ(doc->m_DefMarkerAttr.m_size, 4000000);  // four inches
    EXPECT_EQ(doc->m_CalibMarkerAttr.m_size, -4000000);
}

TEST_F(ProjectTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    const std::string path = PathOf("keep.pjt");
    WriteFileBytes(path, Bytes{'o', 'l', 'd'});
    // A folder in the way of the rename.
    const std::string blocked = PathOf("blocked.pjt");
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(projectfile::Save(*doc, CString::FromUtf8(blocked)));
    EXPECT_TRUE(presenter.Saw("The project could not be saved to"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // A missing folder.
    presenter.Clear();
    EXPECT_FALSE(projectfile::Save(*doc, CString::FromUtf8(PathOf("no/such/folder.pjt"))));
    EXPECT_TRUE(presenter.Saw("No such file or directory"));
    // Nothing is left behind, and a good save replaces the old file.
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(path)));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadFileBytes(path), projectfile::SaveToBytes(*doc));
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2);  // keep.pjt and the folder
}

// What the reader refuses is not written: a save past a limit fails with
// the limit named, keeps the old file, and the project at the limit opens
// again. A multi-line text of 16,385 lines of 64 characters holds 1,065,024.
TEST_F(ProjectTest, WhatCouldNotBeOpenedAgainIsNotSaved)
{
    const std::string path = PathOf("limits.pjt");
    WriteFileBytes(path, Bytes{'o', 'l', 'd'});
    const CString line(std::u16string(64, u'x').c_str());
    CString longText;
    for (int i = 0; i < 16385; ++i) longText += (i ? CString(u"\n") : CString()) + line;
    const struct Case {
        const char* label;
        std::function<CDrawObject*(bool past)> make;
        std::string message;
    } cases[] = {
        {"data fields",
         [](bool past) {
             CDrawObject* obj = MakeLine(0);
             obj->SetAttributeCount(past ? kMaxDataFields : kMaxDataFields - 1, nullptr);
             return obj;
         },
         "32767 data fields are more than the 32,766 that a project may hold."},
        {"multi-line text",
         [&](bool past) {
             const CString text = past ? longText : longText.Left(static_cast<int>(tlx::CMTXArray::kMaxElements));
             const plotix::MtxArrayLegacy table(text, u"Arial", 12, shr::Color4b(0, 0, 0, 255), 0, 0);
             return static_cast<CDrawObject*>(new CDrawMText(DPoint2(0, 0), DPoint2(0, 0), &table));
         },
         "A multi-line text holds 1065024 characters (line ends included), more than the 1,048,576 that one text "
         "may hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool past : {true, false}) {
            SCOPED_TRACE(past);
            NewDoc().EnsureLayer();
            ResetProject(*doc);
            doc->m_DispList.AddTail(c.make(past));
            presenter.Clear();
            EXPECT_EQ(projectfile::Save(*doc, CString::FromUtf8(path)), !past);
            if (past) {
                ASSERT_EQ(presenter.texts.size(), 1u);
                EXPECT_EQ(presenter.Text(0), "The project could not be saved to " + path + ": " + c.message);
                EXPECT_EQ(ReadFileBytes(path), Bytes({'o', 'l', 'd'}));
                continue;
            }
            EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
            ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path))) << presenter.Last();
            EXPECT_EQ(doc->m_DispList.GetCount(), 1);
            WriteFileBytes(path, Bytes{'o', 'l', 'd'});
        }
    }
}

// Two instances (or two users of a shared folder) that opened the same
// project: the second save finds the file changed since its open and
// replaces it only when the user says so; No is the default.
TEST_F(ProjectTest, SavingOverAProjectChangedOnDiskAsksFirst)
{
    BuildSmallProject();
    const std::string path = PathOf("shared.pjt");
    const CString file = CString::FromUtf8(path);
    ASSERT_TRUE(projectfile::Save(*doc, file));
    // Saving again over its own save asks nothing.
    ASSERT_TRUE(projectfile::Save(*doc, file));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();

    CPlotixDoc other;
    ASSERT_TRUE(projectfile::Open(other, file));
    other.m_DispList.AddTail(MakeLine(500));
    ASSERT_TRUE(projectfile::Save(other, file));
    const Bytes theirs = ReadFileBytes(path);
    ASSERT_NE(theirs, projectfile::SaveToBytes(*doc));

    const std::string question = " has been changed on disk since it was opened or last saved. Replace it with "
                                 "this project, losing those changes?";
    // Through another spelling of the same path, too.
    const CString spelled = CString::FromUtf8(dir.string() + "/./shared.pjt");
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        presenter.Clear();
        presenter.answer = answer;
        doc->SetModifiedFlag(TRUE);
        const CString target = answer == IDNO ? file : spelled;
        EXPECT_EQ(projectfile::Save(*doc, target), answer == IDYES);
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.Text(0), target.ToUtf8() + question);
        EXPECT_EQ(presenter.styles[0] & (MB_TYPEMASK | MB_DEFMASK), MB_YESNO | MB_DEFBUTTON2);
        EXPECT_EQ(doc->IsModified(), answer == IDNO);
        EXPECT_EQ(ReadFileBytes(path) == theirs, answer == IDNO);
    }
    // The other instance is asked in turn; a file that went is written without a question.
    presenter.Clear();
    presenter.answer = IDNO;
    EXPECT_FALSE(projectfile::Save(other, file));
    EXPECT_EQ(presenter.texts.size(), 1u);
    std::filesystem::remove(path);
    presenter.Clear();
    EXPECT_TRUE(projectfile::Save(other, file));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
    // A save elsewhere (Save As) asks nothing about this file.
    presenter.Clear();
    EXPECT_TRUE(projectfile::Save(*doc, CString::FromUtf8(PathOf("elsewhere.pjt"))));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// Another program's rewrite of the file in place, of the same size and
// with its time set back (cp --preserve, rsync -t --inplace, touch -r; or
// within one second on a file system of whole seconds), leaves every stamp
// as it was: the bytes tell, after a save and after an open alike.
TEST_F(ProjectTest, ARewriteInPlaceOfTheSameSizeAndTimeIsAChangeOnDisk)
{
    BuildSmallProject();
    const std::string path = PathOf("inplace.pjt");
    const CString file = CString::FromUtf8(path);
    ASSERT_TRUE(projectfile::Save(*doc, file));
    CPlotixDoc opened;
    for (CPlotixDoc* d : {doc.get(), &opened}) {
        SCOPED_TRACE(d == &opened ? "opened" : "saved");
        if (d == &opened) {
            ASSERT_TRUE(projectfile::Open(opened, file));
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        Bytes theirs = ReadFileBytes(path);
        theirs[theirs.size() / 2] ^= 0x5A;
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, theirs.data(), theirs.size(), 0), static_cast<ssize_t>(theirs.size()));
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);

        presenter.Clear();
        presenter.answer = IDNO;
        EXPECT_FALSE(projectfile::Save(*d, file));
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_NE(presenter.Text(0).find(" has been changed on disk since it was opened or last saved."),
                  std::string::npos);
        EXPECT_EQ(ReadFileBytes(path), theirs);
        // Their bytes put back as they were: the file is this one's again.
        theirs[theirs.size() / 2] ^= 0x5A;
        WriteFileBytes(path, theirs);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
}

// Paths that are no files are named for what they are, and never opened:
// a named pipe would wait for a writer.
TEST_F(ProjectTest, PathsThatAreNoFilesSayWhatTheyAre)
{
    const std::string fifo = PathOf("pipe.pjt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = PathOf("loop.pjt");
    std::filesystem::create_symlink(loop, loop);
    const std::string folder = PathOf("folder.pjt");
    std::filesystem::create_directories(folder);
    WriteFileBytes(PathOf("file.pjt"), Bytes{1, 2, 3});
    struct Case {
        std::string path;
        const char* what;  // null: a file, to be opened
    } cases[] = {
        {folder, "a folder"},
        {fifo, "a named pipe"},
        {loop, "a loop of symbolic links"},
        {"/dev/null", "a device"},
        {PathOf("file.pjt"), nullptr},
        {PathOf("missing.pjt"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CString why = projectfile::DescribeNonProjectPath(CString::FromUtf8(c.path));
        if (!c.what) {
            EXPECT_TRUE(why.IsEmpty());
            continue;
        }
        EXPECT_EQ(why.ToUtf8(), c.path + " is " + c.what + ", not a project file.");
        presenter.Clear();
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(c.path)));
        EXPECT_TRUE(presenter.Saw(why.ToUtf8()));
    }
}

TEST_F(ProjectTest, SavesReplaceWhatTheUserExpects)
{
    const std::string real = PathOf("real.pjt");
    const std::string link = PathOf("link.pjt");
    WriteFileBytes(real, Bytes{'o', 'l', 'd'});
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, link);

    // A link is followed: the file it leads to is replaced, its permissions kept.
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(link)));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(real), projectfile::SaveToBytes(*doc));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
    EXPECT_TRUE(presenter.texts.empty());

    // A read-only project is replaced only when the user says so; No is the default.
    WriteFileBytes(real, Bytes{'o', 'l', 'd'});
    std::filesystem::permissions(real, std::filesystem::perms(0444));
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        presenter.Clear();
        presenter.styles.clear();
        presenter.answer = answer;
        EXPECT_EQ(projectfile::Save(*doc, CString::FromUtf8(real)), answer == IDYES);
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.Text(0), real + " is read-only. Save it anyway?");
        EXPECT_EQ(presenter.styles[0] & (MB_TYPEMASK | MB_DEFMASK), MB_YESNO | MB_DEFBUTTON2);
        EXPECT_EQ(ReadFileBytes(real) == Bytes({'o', 'l', 'd'}), answer == IDNO);
        EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0444));
    }

    // Temporary files left by an interrupted save of an earlier run go with
    // the next save; those of others and other names stay.
    const auto stale = dir / ".real.pjt.Ab12Cd.tmp";
    const auto fresh = dir / ".real.pjt.Zz99Yy.tmp";
    const auto other = dir / ".other.pjt.Ab12Cd.tmp";
    const auto mine = dir / "real.pjt.backup";
    for (const auto& p : {stale, fresh, other, mine}) WriteFileBytes(p.string(), Bytes{1});
    const auto hourAgo = std::filesystem::last_write_time(stale) - std::chrono::hours(1);
    for (const auto& p : {stale, other, mine}) std::filesystem::last_write_time(p, hourAgo);
    std::filesystem::permissions(real, std::filesystem::perms(0644));
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(real)));
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& p : {fresh, other, mine}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST_F(ProjectTest, DamagedFilesFailWithAClearErrorAndLeaveNothing)
{
    BuildSmallProject();
    const Bytes good = projectfile::SaveToBytes(*doc);
    const Bytes header = StoreWith([&](CArchive& ar) { projectfile::WriteHeader(*doc, ar); });

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, nullptr},
        {"cut in the header", [](Bytes& b) { b.resize(40); }, nullptr},
        {"cut in the objects", [&](Bytes& b) { b.resize(header.size() + 60); }, nullptr},
        {"cut at the end", [](Bytes& b) { b.pop_back(); }, nullptr},
        {"zero logical units per inch", [](Bytes& b) { Put(b, kLogPerInchAt, 0); }, "logical units per inch"},
        {"negative logical units", [](Bytes& b) { Put(b, kLogPerInchAt, -5); }, "logical units per inch"},
        {"zero map units", [](Bytes& b) { Put(b, kXUnitsAt, 0.0); }, "map units per inch are zero"},
        {"no width", [](Bytes& b) { Put(b, 4 + 8, 0.0); }, "no width or no height"},
        {"page too large once rescaled",
         [](Bytes& b) {
             Put(b, kLogPerInchAt, 1);
             Put(b, kXUnitsAt, 1e-3);
             Put(b, kXUnitsAt + 8, 1e-3);
         },
         "too large"},
        {"not a number", [](Bytes& b) { Put(b, 4, std::nan("")); }, "not numbers"},
        {"unknown area unit", [](Bytes& b) { Put(b, kAreaUnitsAt, 99); }, "area unit is unknown"},
        {"broken matrix", [](Bytes& b) { Put(b, kMatrixAt, std::nan("")); }, "coordinate transforms are not valid"},
        {"field count differs",
         [&](Bytes& b) {
             // The data-field record: its count, then the role names.
             W roles;
             roles.Wide(u"Depth").Wide(u"Name");
             auto it = std::search(b.begin(), b.end(), roles.b.begin(), roles.b.end());
             ASSERT_NE(it, b.end());
             Put(b, static_cast<std::size_t>(it - b.begin()) - 4, 7);
         },
         "field count differs"},
        {"unknown object class",
         [](Bytes& b) {
             const std::string name = "CDrawPolyline";
             auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
             ASSERT_NE(it, b.end());
             *it = 'X';
         },
         nullptr},
        {"a polyline record read as posted data", [](Bytes& b) {
             const std::string name = "CDrawPolyline";
             auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
             std::memcpy(&*it, "CDrawPostObj\0", 13);
             *(it - 2) = 12;
         },
         nullptr},
        {"a layer where a calibration belongs",
         [&](Bytes& b) {
             // No objects and no layers, then one calibration of another class.
             Bytes small = StoreWith([&](CArchive& ar) { projectfile::WriteHeader(*doc, ar); });
             W w;
             w.Add(small) << WORD{0} << WORD{0} << WORD{0} << WORD{1} << WORD{0xFFFF} << WORD{0} << WORD{6};
             for (char c : std::string("CLayer")) w << c;
             b = w.b;
         },
         "calibration 1 is not a calibration record"},
        {"compound without Contents",
         [&](Bytes& b) {
             const std::string path = PathOf("other.pjt");
             ASSERT_TRUE(compound::WriteSingleStreamFile(path, "Other", b.data(), b.size()));
             b = ReadFileBytes(path);
         },
         "not a valid Plotix project file"},
        {"legacy compound",
         [&](Bytes& b) {
             const std::string path = PathOf("legacy.pjt");
             ASSERT_TRUE(compound::WriteSingleStreamFile(path, "Settings", b.data(), b.size()));
             b = ReadFileBytes(path);
         },
         "Plotix 1.0 project file"},
        {"an image larger than its stored bytes",
         [&](Bytes& b) {
             auto* image = new CDrawBitmap;
             ASSERT_TRUE(image->GetWorkingImage().GetWritableBitmap()->Create(2, 2, pxm::CF_BGRA32));
             CPlotixDoc& withImage = NewDoc();
             withImage.EnsureLayer();
             ResetProject(withImage);
             withImage.m_DispList.AddTail(image);
             b = projectfile::SaveToBytes(withImage);
             const std::string magic = "PXIB";
             auto it = std::search(b.begin(), b.end(), magic.begin(), magic.end());
             ASSERT_NE(it, b.end());
             Put(b, static_cast<std::size_t>(it - b.begin()) + 12, 1000000);  // the image's height
         },
         "The image on layer 1 declares 2 x 1000000 pixels, more than its"},
        {"cached line ends that are not numbers", [](Bytes& b) { FillFirstPoint(b, 1); },
         "the CDrawPolyline record of object 1 holds coordinates that are not numbers"},
        {"vertices that are not numbers", [](Bytes& b) { FillFirstPoint(b, 2); },
         "the CDrawPolyline record of object 1 holds coordinates that are not numbers"},
        {"compound stream longer than its file",
         [&](Bytes& b) {
             const std::string path = PathOf("long.pjt");
             ASSERT_TRUE(compound::WriteSingleStreamFile(path, "Contents", b.data(), b.size()));
             b = ReadFileBytes(path);
             // The stream's directory entry: its UTF-16 name, then at 120 its size.
             const std::u16string name = u"Contents";
             const auto* n = reinterpret_cast<const std::uint8_t*>(name.data());
             auto it = std::search(b.begin(), b.end(), n, n + 2 * name.size());
             ASSERT_NE(it, b.end());
             Put(b, static_cast<std::size_t>(it - b.begin()) + 120, std::uint32_t{0x40000000});
         },
         "not a valid Plotix project file"},
        {"compound signature only",
         [](Bytes& b) { b = Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 1, 2, 3}; },
         "not a valid Plotix project file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(Load(b));
        EXPECT_FALSE(presenter.texts.empty());
        if (c.message && !presenter.texts.empty()) {
            EXPECT_TRUE(presenter.Saw(c.message)) << presenter.Text(0);
        }
        EXPECT_EQ(doc->m_DispList.GetCount(), 0);
        EXPECT_TRUE(doc->m_LayerList.empty());
        EXPECT_TRUE(doc->m_SchemeList.m_Schemes.IsEmpty());

        // The same bytes opened from a file (read through the archive's
        // buffer, or whole for the compound form) fail with the same message.
        const std::string casePath = PathOf("case.pjt");
        WriteFileBytes(casePath, b);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(casePath)));
        EXPECT_FALSE(presenter.texts.empty());
        if (c.message && !presenter.texts.empty()) {
            EXPECT_TRUE(presenter.Saw(c.message)) << presenter.Text(0);
        }
        EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    }

    // Opening a file never changes it, also when the open fails.
    const std::string path = PathOf("bad.pjt");
    Bytes bad = good;
    Put(bad, kLogPerInchAt, 0);
    WriteFileBytes(path, bad);
    EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
    EXPECT_EQ(ReadFileBytes(path), bad);
    EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(PathOf("missing.pjt"))));
    EXPECT_FALSE(presenter.texts.empty());
}

// A project of several megabytes is read ahead on a thread while its
// records are taken: opened from its file it holds what its bytes give;
// cut short (in the objects, after them, in its last byte) it fails with
// the message that its bytes give and leaves nothing.
TEST_F(ProjectTest, LargeProjectsReadAheadFromDiskOpenAsTheirBytesDo)
{
    BuildSmallProject();
    std::vector<DPoint2> logical(100);
    for (int l = 0; l < 3000; ++l) {
        for (int i = 0; i < 100; ++i) logical[i] = DPoint2(10e6 + l * 100.0 + i, 10e6 + i * 997.0);
        doc->m_DispList.AddTail(MakeWorldLine(logical.data(), 100, 1));
    }
    const int count = doc->m_DispList.GetCount();
    const std::string path = PathOf("large.pjt");
    ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(path)));
    const Bytes good = ReadFileBytes(path);
    ASSERT_GT(good.size(), 8u << 20);
    ASSERT_TRUE(Load(good));
    const Bytes fromBytes = projectfile::SaveToBytes(*doc);
    ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
    EXPECT_EQ(doc->m_DispList.GetCount(), count);
    EXPECT_EQ(doc->m_SchemeList.m_Schemes.GetCount(), 2);
    EXPECT_EQ(projectfile::SaveToBytes(*doc), fromBytes);

    for (const std::size_t cut : {good.size() / 3, good.size() - 200, good.size() - 1}) {
        SCOPED_TRACE(cut);
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(Load(part));
        ASSERT_FALSE(presenter.texts.empty());
        // the same message, of the file
        std::string message = presenter.Text(0);
        const std::size_t name = message.find("test.pjt");
        ASSERT_NE(name, std::string::npos) << message;
        message.replace(name, 8, path);
        WriteFileBytes(path, part);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        presenter.Clear();
        EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
        ASSERT_FALSE(presenter.texts.empty());
        EXPECT_EQ(presenter.Text(0), message);
        EXPECT_EQ(doc->m_DispList.GetCount(), 0);
        EXPECT_TRUE(doc->m_SchemeList.m_Schemes.IsEmpty());
    }
}

namespace {

// The bytes this process has read through the system's reads so far.
std::uint64_t BytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace

class ProjectOpenTest : public ProjectTest {
protected:
    // A large project (read ahead on a thread) saved at the path.
    void SaveLargeProject(const std::string& path)
    {
        BuildSmallProject();
        std::vector<DPoint2> logical(100);
        for (int l = 0; l < 3000; ++l) {
            for (int i = 0; i < 100; ++i) logical[i] = DPoint2(10e6 + l * 100.0 + i, 10e6 + i * 997.0);
            doc->m_DispList.AddTail(MakeWorldLine(logical.data(), 100, 1));
        }
        ASSERT_TRUE(projectfile::Save(*doc, CString::FromUtf8(path)));
    }
};

// The changed-on-disk digest comes from the bytes that the open reads: a
// refused file of a gigabyte (sparse) is read no further than its refusal,
// and the digest of a large project read ahead on a thread, with bytes after
// its end, is the digest of the whole file.
TEST_F(ProjectOpenTest, TheOpenReadsTheFileOnceAndARefusalNoFurther)
{
    if (BytesReadByThisProcess() == 0) GTEST_SKIP() << "/proc/self/io cannot be read";
    const std::string path = PathOf("large.pjt");
    SaveLargeProject(path);
    // Bytes after the project's end are kept by the open and the save alike.
    Bytes bytes = ReadFileBytes(path);
    bytes.resize(bytes.size() + (3u << 20), 0x5A);
    WriteFileBytes(path, bytes);
    std::uint64_t before = BytesReadByThisProcess();
    ASSERT_TRUE(projectfile::Open(NewDoc(), CString::FromUtf8(path)));
    const std::uint64_t read = BytesReadByThisProcess() - before;
    EXPECT_GE(read, bytes.size());
    EXPECT_LT(read, bytes.size() + (1u << 20));
    // Its own bytes: saved without a question; one byte of the end
    // rewritten in place with the time set back: a change on disk.
    presenter.Clear();
    presenter.answer = IDNO;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    bytes.back() ^= 0x01;
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &bytes.back(), 1, static_cast<off_t>(bytes.size() - 1)), 1);
    ::close(fd);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_FALSE(projectfile::Save(*doc, CString::FromUtf8(path)));
    EXPECT_TRUE(presenter.Saw(" has been changed on disk since it was opened or last saved."));
    bytes.back() ^= 0x01;
    WriteFileBytes(path, bytes);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    presenter.Clear();
    EXPECT_TRUE(projectfile::Save(*doc, CString::FromUtf8(path)));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();

    const std::string huge = PathOf("huge.pjt");
    Bytes newer = projectfile::SaveToBytes(*doc);
    Put(newer, 0, 285);
    WriteFileBytes(huge, newer);
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    before = BytesReadByThisProcess();
    EXPECT_FALSE(projectfile::Open(NewDoc(), CString::FromUtf8(huge)));
    EXPECT_TRUE(presenter.Saw("Unable to read newer file format"));
    EXPECT_LT(BytesReadByThisProcess() - before, std::uint64_t{16} << 20);
    std::filesystem::remove(huge);
}

// Where no thread can be made (the user's process limit reached), a large
// project opens all the same, with its digest: a child process under
// RLIMIT_NPROC, as another user than root, whom the limit does not bind.
TEST_F(ProjectOpenTest, AnOpenWithoutThreadsToBeHadWorksOutItsDigestItself)
{
    const std::string path = PathOf("threadless.pjt");
    SaveLargeProject(path);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(3);
        try {
            std::thread([] {}).join();
            ::_exit(3);  // the limit does not hold here
        } catch (const std::system_error&) {
        }
        try {
            CPlotixDoc opened;
            const bool ok = projectfile::Open(opened, CString::FromUtf8(path));
            ::_exit(ok && opened.m_DispList.GetCount() > 3000 && !opened.m_DiskStamp.digest.empty() ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no process limit can be set for another user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened whole, 2: an exception";
}

TEST_F(ProjectTest, FileSaveCommandReachesTheDocument)
{
    const std::string path = PathOf("command.pjt");
    doc->SetPathName(CString::FromUtf8(path).GetString(), FALSE);
    doc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc->OnCmdMsg(ID_FILE_SAVE, 0, nullptr, nullptr));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadFileBytes(path), projectfile::SaveToBytes(*doc));
    ASSERT_TRUE(doc->OnOpenDocument(CString::FromUtf8(path)));
}

// Inputs that once crashed the reader under the fuzzer: each now fails with
// a reported error.
TEST_F(ProjectTest, FuzzFindingsFailCleanly)
{
    const std::filesystem::path data = std::filesystem::path(PLOTIX_DOC_TEST_DATA);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().filename().string().rfind("fuzz-", 0) != 0) continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        EXPECT_FALSE(Load(ReadFileBytes(entry.path().string())));
        EXPECT_FALSE(presenter.texts.empty());
        EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    }
    EXPECT_GT(files, 0);
}
