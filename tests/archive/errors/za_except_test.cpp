/*
 * Checks how engine errors turn into codes and text. A native number is looked up in
 * ZANativeToErrorCode for its broader error code, whose message then gets an optional component
 * prefix, its arguments and the native number as a suffix. The table, the exception built from it,
 * the formatter ZAFormat, the stream errors and the plain errors are each tested apart, with full
 * messages compared so that a change of wording shows.
 */
#include "morvane/za_except.h"

#include <gtest/gtest.h>

#include "morvane/component.h"
#include "morvane/za_const.h"

namespace morvane {
namespace {

// The pairs are reached by position, so a row inserted or left out would shift the rows after it
// and give wrong codes. The upper bound is inclusive: ZAMaxNativeError is itself a valid index.
TEST(ZANativeToErrorCodeTest, PairKHoldsNativeK) {
  for (int32_t k = 0; k <= ZAMaxNativeError; ++k) {
    EXPECT_EQ(ZANativeToErrorCode[k].NativeError, k);
    EXPECT_GE(ZANativeToErrorCode[k].ErrorCode, 0);
    EXPECT_LE(ZANativeToErrorCode[k].ErrorCode, ZAMaxError);
  }
}

struct ErrorCase {
  TZANativeError native;
  const char16_t* componentName;  // nullptr: no component
  std::vector<TZAFormatArg> args;
  // Chooses the constructor and is not derived from args: the form without arguments leaves "%s"
  // in the message as it is.
  bool withArgs;
  int32_t code;
  std::u16string message;
};

class EZAExceptionTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(EZAExceptionTest, BuildsCodeAndMessage) {
  const ErrorCase& c = GetParam();
  TComponent component(nullptr);
  const TComponent* source = nullptr;
  // With nullptr the source stays null, so the exception is built without a component.
  if (c.componentName != nullptr) {
    component.SetName(c.componentName);
    source = &component;
  }
  const EZAException e =
      c.withArgs ? EZAException(c.native, c.args, source) : EZAException(c.native, source);
  EXPECT_EQ(e.NativeError, c.native);
  EXPECT_EQ(e.ErrorCode, c.code);
  EXPECT_EQ(e.Message(), c.message);
}

// The native number is padded to five digits, 13 giving 00013, but not cut: 123456 keeps all six.
// Numbers without a message of their own, such as 0, 99 and 123456, give code 0 and "Unknown
// error" instead of reading past the table.
INSTANTIATE_TEST_SUITE_P(
    Table, EZAExceptionTest,
    ::testing::Values(
        ErrorCase{
            neArchiveNotOpen, u"", {}, false, 7, u"Archive is not open - Native error: 00013"},
        ErrorCase{neArchiveNotOpen,
                  u"Zip1",
                  {},
                  false,
                  7,
                  u"Zip1: Archive is not open - Native error: 00013"},
        ErrorCase{neDeflate64,
                  nullptr,
                  {},
                  false,
                  32,
                  u"Deflate64 compression method is not supported - Native error: 00055"},
        ErrorCase{
            TZANativeError{99}, nullptr, {}, false, 0, u"Unknown error - Native error: 00099"},
        ErrorCase{
            TZANativeError{123456}, nullptr, {}, false, 0, u"Unknown error - Native error: 123456"},
        ErrorCase{neArchiveNotFound,
                  u"",
                  {std::u16string(u"C:\\kit.zip")},
                  true,
                  6,
                  u"File \"C:\\kit.zip\" not found - Native error: 00012"},
        ErrorCase{neArchiveNotFound,
                  u"Kit",
                  {std::u16string(u"x.zip")},
                  true,
                  6,
                  u"Kit: File \"x.zip\" not found - Native error: 00012"},
        // The first form leaves the placeholder untouched.
        ErrorCase{neArchiveNotFound,
                  nullptr,
                  {},
                  false,
                  6,
                  u"File \"%s\" not found - Native error: 00012"},
        // The message of native 28 has no placeholder for its argument.
        ErrorCase{neInMemoryOpenNotCreate,
                  u"Arc",
                  {std::u16string(u"a.zip")},
                  true,
                  15,
                  u"Arc: In-memory archive can be created only - Native error: 00028"},
        ErrorCase{TZANativeError{0}, nullptr, {}, false, 0, u"Unknown error - Native error: 00000"},
        ErrorCase{neDiskFull,
                  nullptr,
                  {},
                  false,
                  39,
                  u"Disk is full. There is not enough free space on disk. - Native error: 00065"}));

TEST(ZAFormatTest, FillsPlaceholdersInOrder) {
  EXPECT_EQ(ZAFormat(u"a %s b %d c", {std::u16string(u"x"), int64_t{-42}}), u"a x b -42 c");
  // "%%" yields one percent sign and uses up no argument, so "it" still reaches the "%s" after it.
  EXPECT_EQ(ZAFormat(u"100%% of %s", {std::u16string(u"it")}), u"100% of it");
  // A placeholder that has run out of arguments stays in the text; nothing is thrown, so building
  // an error message can't itself fail this way.
  EXPECT_EQ(ZAFormat(u"%s and %s", {std::u16string(u"one")}), u"one and %s");
}

// A stream error names what failed where it knows: a file that cannot be
// opened or created; a short read is the failure of the item it stopped
// until whoever knows better says otherwise.
TEST(EStreamErrorTest, CarriesTheNativeNumberOfItsKind) {
  // The numbers tell a handler whether opening or creating failed; the read and write errors share
  // the number of a damaged item.
  EXPECT_EQ(EFOpenError(u"a.zip", u"gone").NativeError, neArchiveNotFound);
  EXPECT_EQ(EFCreateError(u"a.txt", u"denied").NativeError, neCannotCreateFile);
  EXPECT_EQ(EReadError().NativeError, neInvalidCheckSum);
  EXPECT_EQ(EWriteError().NativeError, neInvalidCheckSum);
}

TEST(ZAPlainErrorTest, FormatsItsFixedText) {
  EXPECT_EQ(ZAPlainError(peArchiveBusy, {std::u16string(u"close")}).Message(),
            u"Archive is busy: cannot close it while an extraction or test is running");
  EXPECT_EQ(ZAPlainError(peSpanningModeWhileOpen).Message(),
            u"Cannot set spanning mode on open archive");
}

// The line break is part of the stored text, so the file name starts on a line of its own.
TEST(ZAErrorMessagesTest, CodeThirtySixHoldsCarriageReturnLineFeed) {
  EXPECT_EQ(ZAErrorMessages[ErFileNameTooLong], u"File name is too long: \r\n\"%s\"");
}

}  // namespace
}  // namespace morvane
