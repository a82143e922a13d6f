-- The account every copy of the program uses on the project's server. It may
-- read the interaction table and the news and add feedback, nothing else: it
-- cannot change or delete what others wrote, nor read their feedback.
--
-- Both host entries are needed: a client on the server's own machine may be
-- taken for 'localhost', where an anonymous account would otherwise win over
-- '%'. CREATE OR REPLACE drops every earlier right, so running this file
-- again leaves exactly the rights below.
CREATE OR REPLACE USER 'kestrum_quellmar'@'%' IDENTIFIED BY '8094';
CREATE OR REPLACE USER 'kestrum_quellmar'@'localhost' IDENTIFIED BY '8094';

GRANT SELECT ON `kestrum_adverse`.`vzaumod` TO 'kestrum_quellmar'@'%';
GRANT SELECT ON `kestrum_adverse`.`info` TO 'kestrum_quellmar'@'%';
GRANT INSERT ON `kestrum_adverse`.`mail` TO 'kestrum_quellmar'@'%';

GRANT SELECT ON `kestrum_adverse`.`vzaumod` TO 'kestrum_quellmar'@'localhost';
GRANT SELECT ON `kestrum_adverse`.`info` TO 'kestrum_quellmar'@'localhost';
GRANT INSERT ON `kestrum_adverse`.`mail` TO 'kestrum_quellmar'@'localhost';
