-- What the accounts of the local stand-in for the project's server may do.
-- scripts/project-server.sh runs this at every start, followed by
-- grants.sql, before the server listens on its port, through a server that
-- loaded no grant tables and listens on a private socket only; a folder made
-- by an older version of the script, or whose accounts were widened by hand,
-- is thus brought to these rights as well.
--
-- root, admitted without password from this machine, may do everything on
-- kestrum_adverse (read the feedback that arrived, add news and interaction
-- rows) and nothing else. With more, any local user could have the server
-- read and write files as the user who started it: SELECT ... INTO OUTFILE,
-- LOAD_FILE() and LOAD DATA through the FILE right, the general log through
-- SUPER, any right at all by writing to the grant tables. Every other account
-- and role, PUBLIC included, loses whatever it holds. The program's account,
-- whose password ships with every copy, loses it too, on whatever host; then
-- grants.sql makes both its entries anew (CREATE OR REPLACE drops every
-- right, role and proxy an entry held) with exactly their rights.
-- mariadb.sys, which owns the mysql.user view, is left as the server made it.

-- The server was started without grant tables: load them, so that the
-- statements below can change them (this connection keeps every right).
FLUSH PRIVILEGES;

DELIMITER //
BEGIN NOT ATOMIC
    FOR a IN (SELECT `User` AS u, `Host` AS h, `is_role` AS r FROM `mysql`.`user`
              WHERE `User` <> 'mariadb.sys')
    DO
        IF a.r = 'Y' THEN
            EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ',
                                     IF(a.u = 'PUBLIC', 'PUBLIC', CONCAT('`', REPLACE(a.u, '`', '``'), '`')));
        ELSE
            EXECUTE IMMEDIATE CONCAT('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', QUOTE(a.u), '@', QUOTE(a.h));
        END IF;
    END FOR;
END
//
DELIMITER ;

CREATE USER IF NOT EXISTS 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
GRANT ALL PRIVILEGES ON `kestrum_adverse`.* TO 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
