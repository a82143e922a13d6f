-- What root, admitted without password from the local machine, may do on the
-- program's private server: everything on the program's own database and
-- the stop command, nothing else. Without this any local user could have the
-- server write files as the program's user (the general log, for one, can be
-- pointed at any path by whoever holds SUPER), install plugins or change the
-- accounts.
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
GRANT ALL PRIVILEGES ON `adverse_l`.* TO 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
GRANT SHUTDOWN ON *.* TO 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
-- No other account: the installer's ones for the system user "mysql" (socket
-- login) and for root on the machine's host name, which holds every right,
-- are not used.
DELIMITER //
BEGIN NOT ATOMIC
    FOR a IN (SELECT `User` AS u, `Host` AS h FROM `mysql`.`user`
              WHERE `is_role` = 'N' AND `User` <> 'mariadb.sys'
                AND NOT (`User` = 'root' AND `Host` IN ('localhost', '127.0.0.1', '::1')))
    DO
        EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(a.u), '@', QUOTE(a.h));
    END FOR;
END
//
DELIMITER ;
