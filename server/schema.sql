-- The project's database kestrum_adverse, which every installed copy of the
-- program synchronises with. Same three tables and columns as the local
-- database adverse_l (db/schema.sql); texts are Windows-1251 (cp1251).
SET NAMES utf8mb4;

CREATE DATABASE IF NOT EXISTS `kestrum_adverse` CHARACTER SET cp1251 COLLATE cp1251_general_ci;
USE `kestrum_adverse`;

-- The interaction table the copies pull from: rows above a copy's highest id
-- are new to it. Marker rows as in the local table:
--   alias row:   mnn2 = '*', Поле4 = the name under which the medicine is held;
--   warning row: Поле4 = '*', effect = the standing warning for mnn1.
CREATE TABLE IF NOT EXISTS `vzaumod` (
    `id` INT NOT NULL,
    `mnn1` VARCHAR(255) NOT NULL DEFAULT '',
    `mnn2` VARCHAR(255) NOT NULL DEFAULT '',
    `effect` VARCHAR(255) NOT NULL DEFAULT '',
    `Поле4` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

-- News; the copies pull the items above their own highest id. `new` has no
-- meaning here: a pulled item is always stored unread.
CREATE TABLE IF NOT EXISTS `info` (
    `id` INT NOT NULL AUTO_INCREMENT,
    `new` CHAR(1) NOT NULL DEFAULT '1',
    `date_` DATE NULL,
    `text_` TEXT NULL,
    PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

-- Feedback received from the copies. The inserts name no key: the server
-- numbers the rows itself.
CREATE TABLE IF NOT EXISTS `mail` (
    `id` INT NOT NULL AUTO_INCREMENT,
    `date_` DATE NULL,
    `gorod` VARCHAR(255) NOT NULL DEFAULT '',
    `special` VARCHAR(255) NOT NULL DEFAULT '',
    `text_` TEXT NULL,
    `dr` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
