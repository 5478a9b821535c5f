#include <gtest/gtest.h>

#include <cmath>

#include "net/http/IdGlobal.h"
#include "net/http/IdHTTPHeaderInfo.h"
#include "platform/Platform.h"

namespace {
TDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}
constexpr double kSecond = 1.0 / 86400;
}  // namespace

TEST(RequestRecord, DefaultsWithHostWriteExactlyFourLines) {
  TIdRequestHeaderInfo r;
  r.Host = "mirror.example";
  r.WriteToLines();
  ASSERT_EQ(r.HeaderLines.Count(), 4);
  EXPECT_EQ(r.HeaderLines[0], "Content-Type: text/html");
  EXPECT_EQ(r.HeaderLines[1], "Host: mirror.example");
  EXPECT_EQ(r.HeaderLines[2], "Accept: text/html, */*");
  EXPECT_EQ(r.HeaderLines[3], "User-Agent: Mozilla/3.0 (compatible; QOR Net Library)");
}

TEST(RequestRecord, OptionalHeadersInTheirOrder) {
  TIdRequestHeaderInfo r;
  r.ContentType = "";
  r.Connection = "keep-alive";
  r.ContentLength = 0;
  r.Referer = "http://r/";
  r.ContentRangeStart = 10;
  r.CustomHeaders.Add("X-Custom: 1");
  r.BasicAuthentication = true;
  r.Username = "Aladdin";
  r.Password = "open sesame";
  r.WriteToLines();
  std::vector<std::string> expected = {"Connection: keep-alive",
                                       "Content-Length: 0",
                                       "X-Custom: 1",
                                       "Accept: text/html, */*",
                                       "Referer: http://r/",
                                       "User-Agent: Mozilla/3.0 (compatible; QOR Net Library)",
                                       "Range: bytes=10-",
                                       "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="};
  EXPECT_EQ(r.HeaderLines.Lines(), expected);
  r.ContentRangeEnd = 20;
  r.WriteToLines();
  EXPECT_EQ(r.HeaderLines.HeaderValue("Range"), "bytes=10-20");
}

TEST(RequestRecord, LongHeaderFoldsAt1024) {
  TIdRequestHeaderInfo r;
  r.Referer = std::string(700, 'a') + " " + std::string(700, 'b');
  r.WriteToLines();
  int refererLine = r.HeaderLines.IndexOfHeader("Referer");
  ASSERT_GE(refererLine, 0);
  EXPECT_EQ(r.HeaderLines[refererLine + 1], " " + std::string(700, 'b'));
  EXPECT_EQ(r.HeaderLines.HeaderValue("Referer"), r.Referer);
}

TEST(ResponseRecord, ReadsLengthsLeniently) {
  TIdResponseHeaderInfo r;
  r.HeaderLines.Add("content-length:12");
  r.ReadFromLines();
  EXPECT_EQ(r.ContentLength, 12);
  EXPECT_TRUE(r.ContentLengthGiven);
  r.HeaderLines.Put(0, "Content-Length: abc");
  r.ReadFromLines();
  EXPECT_EQ(r.ContentLength, -1);
  EXPECT_FALSE(r.ContentLengthGiven);
  r.HeaderLines.Put(0, "Content-Length: -3");
  r.ReadFromLines();
  EXPECT_EQ(r.ContentLength, -3);
  EXPECT_FALSE(r.ContentLengthGiven);
  r.HeaderLines.Put(0, "Content-Length: 99999999999");  // beyond 32 bits: no length
  r.ReadFromLines();
  EXPECT_EQ(r.ContentLength, -1);
}

TEST(ResponseRecord, ContentRangeAndAuthenticateLists) {
  TIdResponseHeaderInfo r;
  r.HeaderLines.Add("Content-Range: bytes 100-199/500");
  r.HeaderLines.Add("WWW-Authenticate: Basic realm=\"x\"");
  r.HeaderLines.Add("Location: /elsewhere");
  r.ReadFromLines();
  EXPECT_EQ(r.ContentRangeStart, 100);
  EXPECT_EQ(r.ContentRangeEnd, 199);
  ASSERT_EQ(r.WWWAuthenticate.size(), 1u);
  EXPECT_EQ(r.Location, "/elsewhere");
  // Parts that are not numbers read as 0 instead of failing a good response.
  r.HeaderLines.Put(0, "Content-Range: bytes */500");
  EXPECT_NO_THROW(r.ReadFromLines());
  EXPECT_EQ(r.ContentRangeStart, 0);
  EXPECT_EQ(r.ContentRangeEnd, 0);
}

TEST(ResponseRecord, NumericExpiresIsSecondsFromNow) {
  TIdResponseHeaderInfo r;
  r.HeaderLines.Add("Expires: 90");
  TDateTime before = Now();
  r.ReadFromLines();
  EXPECT_NEAR(r.Expires, before + 90 * kSecond, 5 * kSecond);
  // A day or more no longer fails the exchange.
  r.HeaderLines.Put(0, "Expires: 172800");
  EXPECT_NO_THROW(r.ReadFromLines());
  EXPECT_NEAR(r.Expires, before + 2.0, 5 * kSecond);
  r.HeaderLines.Put(0, "Expires: -1");  // no offset: an unreadable date
  r.ReadFromLines();
  EXPECT_NEAR(r.Expires, LocalOffsetFromUtc(), 1e-9);
}

TEST(InternetDates, ThreeFormsReadTheSame) {
  const TDateTime expected = Utc(1994, 11, 6, 8, 49, 37) + LocalOffsetFromUtc();
  EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"), expected, 1e-7);
  EXPECT_NEAR(InternetDateToLocal("Sunday, 06-Nov-94 08:49:37 GMT"), expected, 1e-7);
  EXPECT_NEAR(InternetDateToLocal("Sun Nov  6 08:49:37 1994"), expected, 1e-7);
}

TEST(InternetDates, NumericZonesShiftTheTime) {
  TDateTime gmt = InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 +0200"), gmt - 2.0 / 24, 1e-7);
  EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 -0130"), gmt + 1.5 / 24, 1e-7);
  EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 +xx00"), gmt, 1e-7);
}

TEST(InternetDates, AnUnreadableDateIsZeroToWhichZoneAndLocalOffsetStillApply) {
  const TDateTime local = LocalOffsetFromUtc();  // a third of a day east of UTC in the test runs
  EXPECT_NEAR(InternetDateToLocal(""), local, 1e-9);
  EXPECT_NEAR(InternetDateToLocal("garbage"), local, 1e-9);
  EXPECT_NEAR(InternetDateToLocal("31 Feb 2001 10:00:00 GMT"), local, 1e-9);
  // The zone is read from what follows the point where the reading stopped.
  EXPECT_NEAR(InternetDateToLocal("06 Nov 1994 25:00:00 +0200"), local - 2.0 / 24, 1e-9);
}

namespace {
/// The system's time-zone information cannot be read while this lives (Linux build only).
struct ZoneUnavailable {
  ZoneUnavailable() { platform::SetTimeZoneUnavailable(true); }
  ~ZoneUnavailable() { platform::SetTimeZoneUnavailable(false); }
};
}  // namespace

TEST(InternetDates, WithoutTheTimeZoneDatesFailWithTheirOwnError) {
  ZoneUnavailable gone;
  if (platform::LocalBiasMinutes()) GTEST_SKIP() << "the zone can be taken away only in the Linux build";
  try {
    InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT");
    FAIL() << "no error";
  } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
    EXPECT_EQ(e.Message(), "Failed attempting to retrieve time zone information.");
  }
  EXPECT_THROW(InternetDateToLocal(""), EIdFailedToRetreiveTimeZoneInfo);
  EXPECT_THROW(FormatInternetDate(Utc(1994, 11, 6, 8, 49, 37)), EIdFailedToRetreiveTimeZoneInfo);
  // Every response reads its dates, also those it does not have: none can be read.
  TIdResponseHeaderInfo r;
  r.HeaderLines.Add("Content-Length: 4");
  EXPECT_THROW(r.ReadFromLines(), EIdFailedToRetreiveTimeZoneInfo);
}

TEST(InternetDates, FormatRoundTripsThroughTheReader) {
  TDateTime local = Utc(2024, 2, 29, 23, 5, 9);
  std::string text = FormatInternetDate(local);
  EXPECT_EQ(text.substr(0, 25), "Thu, 29 Feb 2024 23:05:09");
  ASSERT_EQ(text.size(), 31u);
  EXPECT_TRUE(text[26] == '+' || text[26] == '-');
  EXPECT_NEAR(InternetDateToLocal(text), local, 1e-7);
  EXPECT_EQ(FormatInternetDate(Utc(1994, 11, 6, 8, 49, 37)).substr(0, 24), "Sun, 6 Nov 1994 08:49:37");
}

TEST(Numbers, StrictConversionNamesTheText) {
  EXPECT_EQ(StrToInt(" 42"), 42);
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  EXPECT_THROW(StrToInt("2147483648"), EConvertError);
  try {
    StrToInt("80x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'80x' is not a valid integer value");
  }
}
