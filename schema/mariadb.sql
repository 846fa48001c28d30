-- The tables of the schema ZARDONIX on a MariaDB server: the same tables,
-- columns and indexes as the embedded database (schema/sqlite.sql). Run it
-- in the database that holds them (tools/mariadb_load_demo.sh makes the
-- database zardonix, runs this file and loads the demo data):
--   mariadb --default-character-set=latin1 zardonix < schema/mariadb.sql
--
-- Names are in lower case: the statements' names are folded to lower case
-- before they reach the server (sql/odbc/mariadb_dialect.h), so they find
-- these tables whether or not the server compares table names ignoring case
-- (lower_case_table_names). Every column may be NULL and no key forbids
-- duplicates. Dates are datetime, a point in local time to the second.
-- Text columns hold single bytes in MariaDB's latin1, which is Windows-1252,
-- in the collation latin1_nopad_bin: ORDER BY sorts by the bytes and a
-- comparison takes trailing blanks as characters, as Oracle's binary sort
-- and its VARCHAR2 comparisons do. Every text column refuses the empty text
-- (a date column refuses it by its type in the server's strict mode): the
-- program reads '' as NULL, as Oracle stores it, so an import must write
-- NULL for "no value"; one that writes '' fails loudly here. A text longer
-- than 1000 bytes is refused as well. The program's login needs SELECT on
-- the tables, nothing more: it only reads.

-- Terminals.
CREATE TABLE zdx1140trm (
  trmnam varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (trmnam <> ''),
  trmmod varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (trmmod <> ''),
  trmsal varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (trmsal <> ''),
  trmspr bigint,
  trmmnd bigint,
  trmliz bigint,
  trmsta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx1140trm_trmnam ON zdx1140trm (trmnam);

-- Badge assignments of a terminal.
CREATE TABLE zdx115tfz (
  tfztrm varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tfztrm <> ''),
  tfzliz bigint,
  tfzmnd bigint,
  tfzsta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx115tfz_tfztrm ON zdx115tfz (tfztrm);

-- Badges, one row per validity period.
CREATE TABLE zdx301asw (
  aswnum varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswnum <> ''),
  aswgvo datetime,
  aswgbi datetime,
  aswpnr varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswpnr <> ''),
  aswbkl varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswbkl <> ''),
  aswbk2 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswbk2 <> ''),
  aswgrp varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswgrp <> ''),
  aswaan varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswaan <> ''),
  aswatp bigint,
  aswsal varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswsal <> ''),
  aswspr bigint,
  aswpin varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (aswpin <> ''),
  aswliz bigint,
  aswmnd bigint,
  aswsta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx301asw_aswnum ON zdx301asw (aswnum);
-- The badges of a terminal's assignments (zdx115tfz: licence and client).
CREATE INDEX zdx301asw_aswliz ON zdx301asw (aswliz, aswmnd);

-- Badge use: the location of a badge.
CREATE TABLE zdx113awv (
  awvnum varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (awvnum <> ''),
  awvsto bigint,
  awvcod bigint,
  awvsta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx113awv_awvnum ON zdx113awv (awvnum);

-- Locations.
CREATE TABLE zdx113sto (
  stonum bigint,
  stoktx varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (stoktx <> ''),
  stosta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx113sto_stonum ON zdx113sto (stonum);

-- Rights of a terminal: M35Bch '0' access right, '1' time right.
CREATE TABLE mgsst35p (
  m35trm varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (m35trm <> ''),
  m35bkl varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (m35bkl <> ''),
  m35bch varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (m35bch <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX mgsst35p_m35trm ON mgsst35p (m35trm, m35bkl);

-- Access classes of a badge.
CREATE TABLE zdx301awb (
  awbasw varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (awbasw <> ''),
  awbbkl varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (awbbkl <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx301awb_awbasw ON zdx301awb (awbasw);

-- Readers of a terminal.
CREATE TABLE zdx401zls (
  zlstrm varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (zlstrm <> ''),
  zlsles bigint,
  zlszko varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (zlszko <> ''),
  zlssta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx401zls_zlstrm ON zdx401zls (zlstrm);

-- Balances: TswW01..TswW16 sign and value, TswF01..TswF10 texts.
CREATE TABLE o2002tsw (
  tswidn varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswidn <> ''),
  tsww01 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww01 <> ''),
  tsww02 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww02 <> ''),
  tsww03 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww03 <> ''),
  tsww04 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww04 <> ''),
  tsww05 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww05 <> ''),
  tsww06 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww06 <> ''),
  tsww07 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww07 <> ''),
  tsww08 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww08 <> ''),
  tsww09 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww09 <> ''),
  tsww10 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww10 <> ''),
  tsww11 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww11 <> ''),
  tsww12 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww12 <> ''),
  tsww13 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww13 <> ''),
  tsww14 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww14 <> ''),
  tsww15 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww15 <> ''),
  tsww16 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tsww16 <> ''),
  tswf01 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf01 <> ''),
  tswf02 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf02 <> ''),
  tswf03 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf03 <> ''),
  tswf04 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf04 <> ''),
  tswf05 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf05 <> ''),
  tswf06 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf06 <> ''),
  tswf07 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf07 <> ''),
  tswf08 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf08 <> ''),
  tswf09 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf09 <> ''),
  tswf10 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (tswf10 <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX o2002tsw_tswidn ON o2002tsw (tswidn);

-- Display messages of a message set.
CREATE TABLE zdx119msd (
  msdsal varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (msdsal <> ''),
  msdlfd bigint,
  msdspl bigint,
  msdtxt varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (msdtxt <> ''),
  msdanz bigint,
  msdwrt bigint,
  msdmnd bigint,
  msdliz bigint,
  msderf varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (msderf <> ''),
  msdsta bigint
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx119msd_msdsal ON zdx119msd (msdsal);

-- Text table: labels (220001) and value codes (220002) by number and variant.
CREATE TABLE zdx102whl (
  ftxnumspr bigint,
  ftxwhl bigint,
  ftxspr bigint,
  ftxt50 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (ftxt50 <> ''),
  ftxt10 varchar(1000) CHARACTER SET latin1 COLLATE latin1_nopad_bin CHECK (ftxt10 <> '')
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_nopad_bin;
CREATE INDEX zdx102whl_key ON zdx102whl (ftxnumspr, ftxwhl, ftxspr);
