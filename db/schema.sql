-- Tables of the local database adverse_l. Texts are Windows-1251 (cp1251).
SET NAMES utf8mb4;

CREATE DATABASE IF NOT EXISTS `adverse_l` CHARACTER SET cp1251 COLLATE cp1251_general_ci;
USE `adverse_l`;

-- The interaction table. Besides pair rows it holds marker rows:
--   alias row:   mnn2 = '*', Поле4 = the name under which the medicine is held;
--   warning row: Поле4 = '*', effect = the standing warning for mnn1.
-- Row ids come from the project's server; a row with an id already held is refused.
-- Every pair and warning of a calculation scans the whole table: Aria scans it
-- in about half the time InnoDB needs, and with TRANSACTIONAL=1 it is
-- crash-safe (a killed server loses no written row; the table opens cleanly).
-- Rows are appended in increasing id order and never deleted, so a scan
-- returns them in id order, as InnoDB's does. No further index: an index on
-- mnn1 could change which matching row a statement returns first.
CREATE TABLE IF NOT EXISTS `vzaumod` (
    `id` INT NOT NULL,
    `mnn1` VARCHAR(255) NOT NULL DEFAULT '',
    `mnn2` VARCHAR(255) NOT NULL DEFAULT '',
    `effect` VARCHAR(255) NOT NULL DEFAULT '',
    `Поле4` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`)
) ENGINE=Aria TRANSACTIONAL=1 ROW_FORMAT=PAGE DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

-- News and change history; new = '1' for an item not yet shown. InnoDB, as mail:
-- durable at every commit.
CREATE TABLE IF NOT EXISTS `info` (
    `id` INT NOT NULL AUTO_INCREMENT,
    `new` CHAR(1) NOT NULL DEFAULT '1',
    `date_` DATE NULL,
    `text_` TEXT NULL,
    PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

-- Feedback messages waiting to be sent.
CREATE TABLE IF NOT EXISTS `mail` (
    `id` INT NOT NULL AUTO_INCREMENT,
    `date_` DATE NULL,
    `gorod` VARCHAR(255) NOT NULL DEFAULT '',
    `special` VARCHAR(255) NOT NULL DEFAULT '',
    `text_` TEXT NULL,
    `dr` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
